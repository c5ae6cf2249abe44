// A USB backend for the transport tests: answers come from queues the test fills, and
// every transfer is logged with its bytes, so a test can script short reads, failures
// and informational statuses and then assert exactly what went on the wire.
//
// Bulk writes take every byte and succeed unless a write answer is queued; bulk reads
// and control transfers take the next answer of their queue. A read with no answer left
// times out (STATUS_IO_TIMEOUT, at once); a control transfer with none succeeds without
// data. Thread-safe: transfers are serialised one at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/base/Status.h"
#include "platform/usb/UsbBackend.h"

namespace transport_test {

using ferrowyn::usb::DeviceDescriptor;
using ferrowyn::usb::PipeDescriptor;
using ferrowyn::usb::PipeType;
using ferrowyn::usb::SetupPacket;
using Bytes = std::vector<std::uint8_t>;

struct Answer {
  NTSTATUS status = STATUS_SUCCESS;
  Bytes bytes;  // read / control IN: the bytes delivered (at most what was asked)
};

enum class Kind { Control, BulkOut, BulkIn, Reset };

struct Logged {
  Kind kind;
  std::uint8_t endpoint = 0;
  SetupPacket setup{};
  Bytes bytes;                // written, or delivered
  std::size_t requested = 0;  // buffer length the driver offered
  ULONG timeoutMs = 0;
  NTSTATUS status = STATUS_SUCCESS;
};

// Bulk OUT 0x01, bulk IN 0x82, interrupt IN 0x83 and 0x84.
DeviceDescriptor BridgeDescriptor();

class ScriptedBackend : public ferrowyn::usb::UsbBackend {
 public:
  explicit ScriptedBackend(DeviceDescriptor descriptor = BridgeDescriptor()) : descriptor_(std::move(descriptor)) {}

  void QueueRead(Answer answer);
  void QueueReadBytes(Bytes bytes) { QueueRead({STATUS_SUCCESS, std::move(bytes)}); }
  // A 5-byte status block.
  void QueueStatus(std::uint8_t status, std::uint32_t detail = 0);
  // The status of the next bulk write not yet answered (success takes every byte).
  void QueueWrite(NTSTATUS status);
  void QueueControl(Answer answer);

  std::vector<Logged> Log() const;
  std::vector<Logged> Of(Kind kind) const;
  void ClearLog();

  DeviceDescriptor Descriptor() override;
  ferrowyn::usb::TransferResult ControlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data,
                                                ULONG timeoutMs) override;
  ferrowyn::usb::TransferResult BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                          ULONG timeoutMs) override;
  ferrowyn::usb::TransferResult BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> data, ULONG timeoutMs) override;
  NTSTATUS ResetPipe(std::uint8_t endpoint) override;

 private:
  mutable std::mutex lock_;
  DeviceDescriptor descriptor_;
  std::deque<Answer> reads_;
  std::deque<NTSTATUS> writes_;
  std::deque<Answer> controls_;
  std::vector<Logged> log_;
};

}  // namespace transport_test
