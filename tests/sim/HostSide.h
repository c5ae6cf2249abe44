// The host's half of a bridge exchange, as the driver makes it: the command block on bulk
// OUT, then the OUT data or one IN read of the declared length, then the 5-byte status read.
// A failed transfer resets its pipe and ends the exchange, as the driver does.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/Bridge.h"
#include "sim/Wire.h"

namespace ferrowyn::sim::testing {

constexpr std::uint8_t kBulkOut = 0x01;
constexpr std::uint8_t kBulkIn = 0x82;
constexpr ULONG kBulkTimeoutMs = 30000;

struct HostExchange {
  NTSTATUS status = STATUS_SUCCESS;  // the first failure, or success
  int failedTransfer = 0;            // 1 block, 2 data, 3 status; 0 when none failed
  std::vector<std::uint8_t> in;      // IN data delivered
  std::vector<std::uint8_t> statusBlock;
};

inline HostExchange Exchange(Bridge& bridge, const std::array<std::uint8_t, command_block::kSize>& block,
                             std::span<const std::uint8_t> out = {}, bool statusBlock = true) {
  HostExchange result;
  auto fail = [&](int transfer, NTSTATUS status, std::uint8_t pipe) {
    result.status = status;
    result.failedTransfer = transfer;
    bridge.ResetPipe(pipe);
    return result;
  };
  usb::TransferResult written = bridge.BulkWrite(kBulkOut, block, kBulkTimeoutMs);
  if (!NT_SUCCESS(written.status)) return fail(1, written.status, kBulkOut);
  const CommandBlock decoded = DecodeCommandBlock(block);
  if (decoded.OutData() && decoded.length > 0) {
    written = bridge.BulkWrite(kBulkOut, out, kBulkTimeoutMs);
    if (!NT_SUCCESS(written.status)) return fail(2, written.status, kBulkOut);
  } else if (decoded.InData() && decoded.length > 0) {
    std::vector<std::uint8_t> buffer(decoded.length, 0xEE);
    const usb::TransferResult read = bridge.BulkRead(kBulkIn, buffer, kBulkTimeoutMs);
    if (!NT_SUCCESS(read.status)) return fail(2, read.status, kBulkIn);
    result.in.assign(buffer.begin(), buffer.begin() + read.bytes);
  }
  if (!statusBlock) return result;
  std::array<std::uint8_t, status_block::kSize> status{};
  const usb::TransferResult read = bridge.BulkRead(kBulkIn, status, kBulkTimeoutMs);
  if (!NT_SUCCESS(read.status)) return fail(3, read.status, kBulkIn);
  result.statusBlock.assign(status.begin(), status.begin() + read.bytes);
  return result;
}

inline std::vector<std::uint8_t> Ok() { return {0, 0, 0, 0, 0}; }
inline std::vector<std::uint8_t> StatusBytes(std::uint8_t status) { return {status, 0, 0, 0, 0}; }

}  // namespace ferrowyn::sim::testing
