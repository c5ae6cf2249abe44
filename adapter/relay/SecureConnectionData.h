// The secure-connection answer the relay hands to the service (WINBIO_SECURE_CONNECTION_DATA
// and what follows it), by offsets: after a connect the header, the device's MAC and random,
// its claim (model certificate M bytes, then keys, hash and signatures) and the matched
// chain's two CA certificates (A1, A2 bytes); after a reconnect the header and the MAC.
// The service's checks read the same layout.
#pragma once

#include <cstddef>

#include "platform/winbio/WinBioAdapter.h"

namespace secure_connection_data {
inline constexpr std::size_t kMacOffset = sizeof(WINBIO_SECURE_CONNECTION_DATA);  // 20
inline constexpr std::size_t kDeviceRandomOffset = 52;
inline constexpr std::size_t kModelCertificateOffset = 84;
inline constexpr std::size_t kMacSize = 32;
inline constexpr std::size_t kRandomSize = 32;
inline constexpr std::size_t kPublicKeySize = 65;
inline constexpr std::size_t kHashSize = 32;
inline constexpr std::size_t kSignatureSize = 64;
// Bytes besides the three certificates: header, MAC, random, two keys, hash, two signatures.
inline constexpr std::size_t kFixedSize = 374;
inline constexpr std::size_t kReconnectSize = kMacOffset + kMacSize;  // 52

constexpr std::size_t DevicePublicKeyOffset(std::size_t m) { return 84 + m; }
constexpr std::size_t FirmwarePublicKeyOffset(std::size_t m) { return 149 + m; }
constexpr std::size_t FirmwareHashOffset(std::size_t m) { return 214 + m; }
constexpr std::size_t ModelSignatureOffset(std::size_t m) { return 246 + m; }
constexpr std::size_t DeviceSignatureOffset(std::size_t m) { return 310 + m; }
constexpr std::size_t IntermediateCa1Offset(std::size_t m) { return 374 + m; }
constexpr std::size_t IntermediateCa2Offset(std::size_t m, std::size_t a1) { return 374 + m + a1; }
constexpr std::size_t DataEnd(std::size_t m, std::size_t a1, std::size_t a2) { return 374 + m + a1 + a2; }

static_assert(kDeviceRandomOffset == kMacOffset + kMacSize && kModelCertificateOffset == kDeviceRandomOffset + kRandomSize);
static_assert(FirmwarePublicKeyOffset(0) == DevicePublicKeyOffset(0) + kPublicKeySize);
static_assert(FirmwareHashOffset(0) == FirmwarePublicKeyOffset(0) + kPublicKeySize);
static_assert(ModelSignatureOffset(0) == FirmwareHashOffset(0) + kHashSize);
static_assert(DeviceSignatureOffset(0) == ModelSignatureOffset(0) + kSignatureSize);
static_assert(IntermediateCa1Offset(0) == DeviceSignatureOffset(0) + kSignatureSize && kFixedSize == 374);
static_assert(IntermediateCa1Offset(807) == 1181 && IntermediateCa2Offset(807, 967) == 2148);
}  // namespace secure_connection_data
