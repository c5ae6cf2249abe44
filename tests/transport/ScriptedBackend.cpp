// The scripted backend's queues and log.
#include "tests/transport/ScriptedBackend.h"

#include <algorithm>

namespace transport_test {

// Plays the device's side of the transfers from three separate queues, one each for reads, writes
// and control transfers. The Queue functions append to them; each transfer takes the front entry
// or a default, limits read data to the caller's buffer, logs the outcome and returns it. The
// single log keeps the order across all kinds of transfer, while the separate queues put no order
// between kinds. lock_ is held for a whole transfer, so taking an answer and logging it cannot be
// split by another thread.
DeviceDescriptor BridgeDescriptor() {
  DeviceDescriptor descriptor;
  descriptor.vendorId = 0x1234;
  descriptor.productId = 0x5678;
  descriptor.revision = 0x0100;
  descriptor.pipes = {{0x01, PipeType::Bulk, 512},
                      {0x82, PipeType::Bulk, 512},
                      {0x83, PipeType::Interrupt, 64},
                      {0x84, PipeType::Interrupt, 64}};
  return descriptor;
}

void ScriptedBackend::QueueRead(Answer answer) {
  std::lock_guard guard(lock_);
  reads_.push_back(std::move(answer));
}

// The detail follows the status byte with its lowest byte first: status 0 with detail 0x01020304
// gives the bytes 00 04 03 02 01.
void ScriptedBackend::QueueStatus(std::uint8_t status, std::uint32_t detail) {
  QueueReadBytes({status, static_cast<std::uint8_t>(detail), static_cast<std::uint8_t>(detail >> 8),
                  static_cast<std::uint8_t>(detail >> 16), static_cast<std::uint8_t>(detail >> 24)});
}

void ScriptedBackend::QueueWrite(NTSTATUS status) {
  std::lock_guard guard(lock_);
  writes_.push_back(status);
}

void ScriptedBackend::QueueControl(Answer answer) {
  std::lock_guard guard(lock_);
  controls_.push_back(std::move(answer));
}

std::vector<Logged> ScriptedBackend::Log() const {
  std::lock_guard guard(lock_);
  return log_;
}

// Takes no lock itself because Log() does; std::mutex is not recursive, so holding lock_ here
// would deadlock.
std::vector<Logged> ScriptedBackend::Of(Kind kind) const {
  std::vector<Logged> selected;
  for (const Logged& entry : Log())
    if (entry.kind == kind) selected.push_back(entry);
  return selected;
}

void ScriptedBackend::ClearLog() {
  std::lock_guard guard(lock_);
  log_.clear();
}

DeviceDescriptor ScriptedBackend::Descriptor() {
  std::lock_guard guard(lock_);
  return descriptor_;
}

ferrowyn::usb::TransferResult ScriptedBackend::ControlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data,
                                                               ULONG timeoutMs) {
  std::lock_guard guard(lock_);
  Answer answer;
  if (!controls_.empty()) {
    answer = std::move(controls_.front());
    controls_.pop_front();
  }
  // An answer longer than the buffer is cut and the rest is dropped, not kept for the next
  // transfer: of 8 queued bytes, a 5-byte request gets 5 and 3 are lost. A shorter answer leaves
  // the end of the buffer untouched.
  const std::size_t count = std::min(answer.bytes.size(), data.size());
  std::copy_n(answer.bytes.begin(), count, data.begin());
  log_.push_back({Kind::Control, 0, setup, Bytes(answer.bytes.begin(), answer.bytes.begin() + count), data.size(),
                  timeoutMs, answer.status});
  return {answer.status, static_cast<ULONG>(count)};
}

ferrowyn::usb::TransferResult ScriptedBackend::BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                                         ULONG timeoutMs) {
  std::lock_guard guard(lock_);
  NTSTATUS status = STATUS_SUCCESS;
  if (!writes_.empty()) {
    status = writes_.front();
    writes_.pop_front();
  }
  // The offered bytes are logged even when the scripted status is a failure, so a test can still
  // check what was sent.
  log_.push_back({Kind::BulkOut, endpoint, {}, Bytes(data.begin(), data.end()), data.size(), timeoutMs, status});
  return {status, NT_SUCCESS(status) ? static_cast<ULONG>(data.size()) : 0};
}

ferrowyn::usb::TransferResult ScriptedBackend::BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> data,
                                                        ULONG timeoutMs) {
  std::lock_guard guard(lock_);
  Answer answer{STATUS_IO_TIMEOUT, {}};
  if (!reads_.empty()) {
    answer = std::move(reads_.front());
    reads_.pop_front();
  }
  const std::size_t count = std::min(answer.bytes.size(), data.size());
  std::copy_n(answer.bytes.begin(), count, data.begin());
  log_.push_back({Kind::BulkIn,
                  endpoint,
                  {},
                  Bytes(answer.bytes.begin(), answer.bytes.begin() + count),
                  data.size(),
                  timeoutMs,
                  answer.status});
  // The bytes and their count are returned with a failure status too, which lets a test check that
  // the driver ignores them.
  return {answer.status, static_cast<ULONG>(count)};
}

NTSTATUS ScriptedBackend::ResetPipe(std::uint8_t endpoint) {
  std::lock_guard guard(lock_);
  log_.push_back({Kind::Reset, endpoint, {}, {}, 0, 0, STATUS_SUCCESS});
  return STATUS_SUCCESS;
}

}  // namespace transport_test
