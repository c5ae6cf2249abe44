// The bridge behind a gate (see CommandGate.h).
#include "tests/support/CommandGate.h"

#include <chrono>

#include "platform/win32/Clock.h"

namespace ferrowyn::testing {
namespace {
constexpr auto kGenerousWait = std::chrono::seconds(30);
constexpr std::size_t kCommandBlockSize = 12;
}  // namespace

CommandGate::CommandGate(std::shared_ptr<ferrowyn::sim::Bridge> bridge) : bridge_(std::move(bridge)) {}

// Closing again on the same command keeps the arrivals and pass times counted so far; aiming at
// another command starts both afresh.
void CommandGate::Close(std::uint8_t classByte, std::uint8_t opcode) {
  std::lock_guard guard(lock_);
  if (!aimed_ || classByte_ != classByte || opcode_ != opcode) {
    arrivals_ = 0;
    passTimes_.clear();
  }
  aimed_ = true;
  open_ = false;
  classByte_ = classByte;
  opcode_ = opcode;
}

void CommandGate::Open() {
  std::lock_guard guard(lock_);
  open_ = true;
  changed_.notify_all();
}

bool CommandGate::WaitForArrivals(std::size_t count) {
  // Arrivals count from the last change of aim, not from this call, so a command that is already
  // held satisfies the wait at once. False means 30 seconds passed without enough of them.
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, kGenerousWait, [&] { return arrivals_ >= count; });
}

std::size_t CommandGate::Arrivals() {
  std::lock_guard guard(lock_);
  return arrivals_;
}

std::vector<std::uint64_t> CommandGate::PassTimes() {
  std::lock_guard guard(lock_);
  return passTimes_;
}

ferrowyn::usb::DeviceDescriptor CommandGate::Descriptor() { return bridge_->Descriptor(); }

ferrowyn::usb::TransferResult CommandGate::ControlTransfer(const ferrowyn::usb::SetupPacket& setup,
                                                           std::span<std::uint8_t> data, ULONG timeoutMs) {
  return bridge_->ControlTransfer(setup, data, timeoutMs);
}

ferrowyn::usb::TransferResult CommandGate::BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                                     ULONG timeoutMs) {
  {
    std::unique_lock guard(lock_);
    // Only a write of exactly 12 bytes is taken for a command, so a data block that happens to
    // start with the same two bytes passes unhindered.
    if (aimed_ && data.size() == kCommandBlockSize && data[0] == classByte_ && data[1] == opcode_) {
      ++arrivals_;
      changed_.notify_all();
      // The arrival is announced before this wait, which releases the lock so that Open and
      // WaitForArrivals can get in. If nobody opens the gate, the command goes through after 30
      // seconds instead of hanging the test.
      changed_.wait_for(guard, kGenerousWait, [&] { return open_; });
      passTimes_.push_back(ferrowyn::clock::NowMs());
    }
  }
  // Forwarded outside the lock, so a slow transfer doesn't block the gate's other members.
  return bridge_->BulkWrite(endpoint, data, timeoutMs);
}

ferrowyn::usb::TransferResult CommandGate::BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> data,
                                                    ULONG timeoutMs) {
  return bridge_->BulkRead(endpoint, data, timeoutMs);
}

NTSTATUS CommandGate::ResetPipe(std::uint8_t endpoint) { return bridge_->ResetPipe(endpoint); }
void CommandGate::Suspend() { bridge_->Suspend(); }
void CommandGate::Resume() { bridge_->Resume(); }

}  // namespace ferrowyn::testing
