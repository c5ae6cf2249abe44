// The status bytes of the bridge's status block: 0 success, any other value a failure and
// the reason for it.
#pragma once

#include <cstdint>

namespace ferrowyn::sim {

namespace device_status {
constexpr std::uint8_t kSuccess = 0x00;
constexpr std::uint8_t kFailure = 0x01;
constexpr std::uint8_t kInvalidParameter = 0x02;
constexpr std::uint8_t kBadLength = 0x03;
constexpr std::uint8_t kWrongState = 0x04;
constexpr std::uint8_t kSlotNotFree = 0x05;
constexpr std::uint8_t kEnrollIncomplete = 0x06;
constexpr std::uint8_t kNoSessionKeys = 0x07;
constexpr std::uint8_t kUnknownCommand = 0x08;
constexpr std::uint8_t kRomMode = 0x09;
constexpr std::uint8_t kDownloadOrder = 0x0A;
}  // namespace device_status

}  // namespace ferrowyn::sim
