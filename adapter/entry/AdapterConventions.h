// Conventions every adapter member shares: the HRESULT of a failed device request, the
// request error codes that carry a request marker above the Win32 error, the failure codes
// of the secure-connection relay, the power events the adapters accept, and the zeroed
// process-heap allocation of contexts.
#pragma once

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBioAdapter.h"

// The HRESULT of a failed device request without a marker of its own: cancellations become
// WINBIO_E_CANCELED, everything else (0 included) WINBIO_E_DEVICE_FAILURE.
HRESULT AdapterHresultFromWin32(DWORD win32Error);

// Markers of the private requests; a failed one returns marker << 16 | Win32 error.
namespace DeviceRequestError {
inline constexpr USHORT EnrollBegin = 0xEE03;
inline constexpr USHORT EnrollCommit = 0xEE04;
inline constexpr USHORT Identify = 0xEE05;
inline constexpr USHORT AcceptSample = 0xEE06;
inline constexpr USHORT CheckDuplicate = 0xEE08;
inline constexpr USHORT DeleteTemplate = 0xEF01;
inline constexpr USHORT ReadTemplates = 0xEF02;
inline constexpr USHORT ConnectSecure = 0xED04;
}  // namespace DeviceRequestError

// The code of a failed request. Only the low 16 bits of the error fit below the marker: a
// status with the customer bit reaches GetLastError unchanged and would otherwise overwrite
// the marker, so the error is cut to its low half and the marker always survives.
constexpr ULONG DeviceRequestErrorCode(USHORT marker, DWORD win32Error) {
  return (static_cast<ULONG>(marker) << 16) | (win32Error & 0xFFFFu);
}
constexpr HRESULT DeviceRequestErrorResult(USHORT marker, DWORD win32Error) {
  return static_cast<HRESULT>(DeviceRequestErrorCode(marker, win32Error));
}
static_assert(DeviceRequestErrorCode(DeviceRequestError::Identify, 31) == 0xEE05001Fu);
static_assert(DeviceRequestErrorResult(DeviceRequestError::ReadTemplates, 1167) < 0);

// Fixed failure codes of the secure-connection relay.
namespace SecureConnectError {
inline constexpr ULONG NoCertificateTable = 0xED010006;    // table missing or without entries
inline constexpr ULONG NoParameters = 0xED030057;          // connection parameters missing
inline constexpr ULONG NoCertificateLength = 0xED050001;   // no entry of the claimed length
inline constexpr ULONG CertificateMismatch = 0xED050002;   // the device's certificate differs
}  // namespace SecureConnectError

// The power events every adapter's NotifyPowerChange accepts; any other is E_INVALIDARG.
constexpr bool IsAcceptedPowerEvent(ULONG event) {
  return event == PBT_APMSUSPEND || event == PBT_APMPOWERSTATUSCHANGE || event == PBT_APMRESUMEAUTOMATIC;
}

// Zeroed memory from the process heap, and its release.
LPVOID AdapterHeapAlloc(SIZE_T size);
void AdapterHeapFree(LPVOID memory);
