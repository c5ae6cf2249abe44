// The simulated bridge's backend entry points, its waits, its state and its log. The
// exchange state machine is in BridgeExchange.cpp, the faults in BridgeFaults.cpp and the
// vendor requests in VendorRequests.cpp.
//
// Each transfer runs under the bridge's lock and says what is left to do once the lock is
// released: wait for its time-out (nothing answers it) or for a delay fault, and tell the
// framework that the device left the bus. Waits end early when the device is removed.
#include "sim/Bridge.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "platform/win32/Clock.h"
#include "sim/Templates.h"

namespace ferrowyn::sim {
namespace {

static_assert(usb::kNoTimeout == wdf::kUsbNoTimeout);

// A transfer sent without a time-out "hangs" this long in real time at most, so a test that
// makes one fails on its violation rather than never ending.
constexpr std::chrono::seconds kLongestHang{20};
constexpr std::chrono::milliseconds kClockRecheck{50};

}  // namespace

Bridge::Bridge() : Bridge(BridgeConfig{}) {}

Bridge::Bridge(BridgeState state) : Bridge(BridgeConfig{.state = std::move(state)}) {}

// Only the usb and model members are moved from here; config.state is still whole when the body
// moves it.
Bridge::Bridge(BridgeConfig config) : usb_(std::move(config.usb)), model_(std::move(config.model)) {
  device_.state = std::move(config.state);
  // Keeps one slot entry per unit of capacity, whatever number the caller supplied; UpdateState
  // restores the same rule after a change.
  device_.state.slots.resize(device_.state.capacity);
  device_.behaviour = config.behaviour;
  // Init reads the seed from the state set above and model_ from the initialiser list, so both
  // must be in place first. The boot follows once the credentials exist.
  device_.secure.Init(device_.state.secureSeed, model_);
  device_.Boot();
}

usb::DeviceDescriptor Bridge::Descriptor() {
  std::lock_guard guard(lock_);
  const BridgeState& state = device_.state;
  return {state.vendorId, state.productId, state.revision, state.traits, usb_.hasInterface0, usb_.pipes};
}

// ---- Transfers, as the USB target stand-in calls them ----

usb::TransferResult Bridge::BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data, ULONG timeoutMs) {
  After after{.timeoutMs = timeoutMs};
  usb::TransferResult result;
  {
    std::lock_guard guard(lock_);
    result = Write(endpoint, data, timeoutMs, after);
  }
  return Settle(result, after);
}

usb::TransferResult Bridge::BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> data, ULONG timeoutMs) {
  After after{.timeoutMs = timeoutMs};
  usb::TransferResult result;
  {
    std::lock_guard guard(lock_);
    result = Read(endpoint, data, timeoutMs, after);
  }
  return Settle(result, after);
}

usb::TransferResult Bridge::ControlTransfer(const usb::SetupPacket& setup, std::span<std::uint8_t> data,
                                            ULONG timeoutMs) {
  After after{.timeoutMs = timeoutMs};
  usb::TransferResult result;
  {
    std::lock_guard guard(lock_);
    result = Control(setup, data, timeoutMs, after);
  }
  return Settle(result, after);
}

usb::TransferResult Bridge::Finish(Transfer transfer, NTSTATUS status) {
  transfer.status = status;
  // The host resets a bulk pipe after a failed transfer on it, before it goes on.
  if (!NT_SUCCESS(status) && !removed_ && (transfer.kind == TransferKind::BulkIn || transfer.kind == TransferKind::BulkOut))
    resetOwed_ = transfer.endpoint;
  const ULONG bytes = static_cast<ULONG>(transfer.data.size());
  transfers_.push_back(std::move(transfer));
  return {status, bytes};
}

void Bridge::Violate(ViolationKind kind, std::string detail) {
  // The breach is stamped with the current transfer count, which bulk transfers raise on entry, so
  // it points at the transfer being handled.
  violations_.push_back({transferCount_, kind, std::move(detail)});
}

usb::TransferResult Bridge::Settle(usb::TransferResult result, const After& after) {
  if (after.removal) {
    std::function<void()> handler;
    {
      std::lock_guard guard(lock_);
      handler = removalHandler_;
    }
    if (handler) handler();
  }
  if (!after.unanswered && after.delayMs == 0) return result;
  const bool forever = after.unanswered && after.timeoutMs == usb::kNoTimeout;
  const std::uint64_t waitMs = after.unanswered && !forever ? std::max<std::uint64_t>(after.timeoutMs, after.delayMs)
                                                            : after.delayMs;
  const std::uint64_t deadline = clock::NowMs() + waitMs;
  const auto hangEnd = std::chrono::steady_clock::now() + kLongestHang;
  std::unique_lock guard(lock_);
  for (;;) {
    if (removed_) return {STATUS_DEVICE_NOT_CONNECTED, 0};
    if (forever) {
      if (std::chrono::steady_clock::now() >= hangEnd) break;
      removedSignal_.wait_for(guard, kClockRecheck);
      continue;
    }
    const std::uint64_t now = clock::NowMs();
    if (now >= deadline) break;
    removedSignal_.wait_for(guard, std::min<std::chrono::nanoseconds>(clock::ToReal(deadline - now), kClockRecheck));
  }
  return result;
}

void Bridge::SetRemovalHandler(std::function<void()> handler) {
  std::lock_guard guard(lock_);
  removalHandler_ = std::move(handler);
}

void Bridge::Remove() {
  After after;
  {
    std::lock_guard guard(lock_);
    MarkRemoved(after);
  }
  Settle({STATUS_DEVICE_NOT_CONNECTED, 0}, after);
}

bool Bridge::Removed() const {
  std::lock_guard guard(lock_);
  return removed_;
}

void Bridge::Suspend() {
  std::lock_guard guard(lock_);
  // An exchange in progress is kept, and can continue after Resume. The counters count calls, so a
  // second Suspend in a row is counted too.
  device_.activity.suspended = true;
  ++device_.activity.suspends;
}

void Bridge::Resume() {
  std::lock_guard guard(lock_);
  device_.activity.suspended = false;
  ++device_.activity.resumes;
}

// ---- State and log ----

BridgeState Bridge::State() const {
  std::lock_guard guard(lock_);
  return device_.state;
}

// The callback runs with the lock held, and the mutex is not recursive, so it must work on the
// state it is given and not call back into the bridge.
void Bridge::UpdateState(const std::function<void(BridgeState&)>& change) {
  std::lock_guard guard(lock_);
  // Saved first, because the callback changes the state in place and may replace the seed.
  const std::uint64_t seed = device_.state.secureSeed;
  change(device_.state);
  // The callback may have changed the capacity: a smaller one drops the slots at the end, a larger
  // one adds default entries.
  device_.state.slots.resize(device_.state.capacity);
  // Other keys make another device: it starts anew.
  if (device_.state.secureSeed != seed) {
    device_.secure.Init(device_.state.secureSeed, model_);
    device_.Boot();
  }
}

DeviceActivity Bridge::Activity() const {
  std::lock_guard guard(lock_);
  return device_.activity;
}

// Takes no lock itself; the overload it calls does, and locking twice would deadlock.
void Bridge::PlaceFinger() { PlaceFinger(Finger{}); }

void Bridge::PlaceFinger(const Finger& finger) {
  std::lock_guard guard(lock_);
  device_.activity.fingerPresent = true;
  // The finger is resolved against the state at the moment of placing.
  device_.activity.finger = ResolveFinger(device_.state, finger);
}

void Bridge::LiftFinger() {
  std::lock_guard guard(lock_);
  device_.activity.fingerPresent = false;
  device_.activity.finger = kNoFinger;
}

void Bridge::PowerCycle() {
  std::lock_guard guard(lock_);
  // Only the exchange and the device restart; halted pipes and a removal persist through the power
  // cycle.
  Abandon();
  device_.Boot();
}

SecureFacts Bridge::Secure() const {
  std::lock_guard guard(lock_);
  return device_.secure.Facts();
}

void Bridge::ClearSecureSession() {
  std::lock_guard guard(lock_);
  device_.secure.ClearSession();
}

// The log getters return copies, so a caller can walk the result while other threads go on
// transferring.
std::vector<Transfer> Bridge::Transfers() const {
  std::lock_guard guard(lock_);
  return transfers_;
}

std::uint64_t Bridge::TransferCount() const {
  std::lock_guard guard(lock_);
  return transferCount_;
}

std::vector<CommandRecord> Bridge::Commands() const {
  std::lock_guard guard(lock_);
  return commands_;
}

// Lists the blocks that started an exchange, including refused ones; a block that failed in
// transfer is absent.
std::vector<std::string> Bridge::CommandSequence() const {
  std::lock_guard guard(lock_);
  std::vector<std::string> names;
  for (const CommandRecord& record : commands_) names.push_back(record.Name());
  return names;
}

// Filtered from the transfer log, so ClearLog empties this list as well.
std::vector<usb::SetupPacket> Bridge::VendorRequests() const {
  std::lock_guard guard(lock_);
  std::vector<usb::SetupPacket> requests;
  for (const Transfer& transfer : transfers_)
    if (transfer.kind == TransferKind::Control) requests.push_back(transfer.setup);
  return requests;
}

std::vector<Violation> Bridge::Violations() const {
  std::lock_guard guard(lock_);
  return violations_;
}

void Bridge::ExpectViolation(ViolationKind kind, std::size_t count) {
  std::lock_guard guard(lock_);
  expected_.push_back({kind, count});
}

std::string Bridge::Audit() {
  std::lock_guard guard(lock_);
  if (pending_.stage != Stage::Idle && !removed_) {
    Violate(ViolationKind::Unfinished, commands_[pending_.record].Name() + " has a phase outstanding");
    Abandon();
  }
  // Violations are matched with the expectations by kind, in the order they came.
  std::vector<Expectation> expected = expected_;
  std::vector<Violation> breaches;
  for (const Violation& violation : violations_) {
    auto match = std::find_if(expected.begin(), expected.end(),
                              [&](const Expectation& e) { return e.kind == violation.kind && e.count > 0; });
    if (match != expected.end()) --match->count;
    else breaches.push_back(violation);
  }
  std::string text = FormatViolations(breaches);
  for (const Expectation& expectation : expected)
    if (expectation.count != 0)
      text += std::string("expected ") + std::to_string(expectation.count) + " more " +
              ViolationName(expectation.kind) + " violation(s)\n";
  return text;
}

void Bridge::ClearLog() {
  std::lock_guard guard(lock_);
  transfers_.clear();
  // The exchange in progress keeps a record to write into.
  if (pending_.stage == Stage::Idle) {
    commands_.clear();
  } else {
    CommandRecord current = commands_[pending_.record];
    commands_ = {current};
    pending_.record = 0;
  }
}

}  // namespace ferrowyn::sim
