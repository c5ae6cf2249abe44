// The relay's failure codes: a marker of the relay's step in the high half, a Win32-style
// detail in the low half, the top bit set so each counts as a failed HRESULT.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr HRESULT kSecureConnectNoEntries = static_cast<HRESULT>(0xED010006);
inline constexpr HRESULT kSecureConnectNoParameters = static_cast<HRESULT>(0xED030057);
inline constexpr HRESULT kSecureConnectNoMatchingLength = static_cast<HRESULT>(0xED050001);
inline constexpr HRESULT kSecureConnectCertificateDiffers = static_cast<HRESULT>(0xED050002);
inline constexpr ULONG kSecureConnectRequestMarker = 0xED04;
