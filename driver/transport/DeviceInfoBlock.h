// DeviceInfoBlock: the 8-byte answer of vendor request 7, one block per block id, and
// the values of the two vendor requests the driver sends on the default control pipe.
//
// The driver reads five blocks: 8 (bytes 6 and 7: chip id, little-endian), 10 (bytes 0
// to 3: firmware version, byte 3 most significant), 11 (only traced and reported), 12
// (byte 4: mode bits; bytes 5 and 6: protocol version) and 13 (byte 0: capability and
// feature bits). Bytes not named here are the device's and are not interpreted.
#pragma once

#include <array>
#include <cstdint>

using DeviceInfoBlock = std::array<std::uint8_t, 8>;

constexpr std::uint8_t kInfoBlockChip = 8;
constexpr std::uint8_t kInfoBlockFirmwareVersion = 10;
constexpr std::uint8_t kInfoBlockVersionText = 11;
constexpr std::uint8_t kInfoBlockProtocol = 12;
constexpr std::uint8_t kInfoBlockCapability = 13;

// Block 13, byte 0.
constexpr std::uint8_t kCapabilityHostBinding = 0x01;

// Vendor requests on the default pipe.
constexpr std::uint8_t kRequestTypeVendorDeviceToHost = 0xC0;
constexpr std::uint8_t kRequestTypeVendorHostToDevice = 0x40;
constexpr std::uint8_t kVendorRequestReadInfoBlock = 7;
constexpr std::uint8_t kVendorRequestEraseSector = 0x33;
