// The shared parts of the fault sweeps.
#include "tests/hardening/SweepSites.h"

#include "platform/base/Faults.h"
#include "platform/wdf/Wdf.h"
#include "platform/win32/Win32.h"

namespace hardening_test {

Uses UsesNow() {
  Uses uses;
  for (const auto& [call, count] : ferrowyn::faults::AllUses()) uses[call] = count;
  return uses;
}

// Counts are cumulative, so the difference is what the operation itself used: 3 before and 5 now
// gives 2. A call missing from `before` counts from 0, and one whose count did not grow is left
// out.
Uses UsesSince(const Uses& before) {
  Uses reached;
  for (const auto& [call, count] : UsesNow()) {
    const auto it = before.find(call);
    const std::uint64_t earlier = it == before.end() ? 0 : it->second;
    if (count > earlier) reached[call] = count - earlier;
  }
  return reached;
}

std::int64_t FailureValue(const std::string& call) {
  // Must come before the prefix test, which this name would match too.
  if (call == "WdfMemoryGetBuffer") return 0;
  // The cast through 32 unsigned bits keeps the status positive (0xC000009A) instead of
  // sign-extending it.
  if (call.rfind("Wdf", 0) == 0) return static_cast<std::int64_t>(static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  return ERROR_NOT_ENOUGH_MEMORY;
}

std::vector<ferrowyn::sim::Fault> FaultKinds(bool bulkExchange) {
  using ferrowyn::sim::Fault;
  using ferrowyn::sim::FaultPhase;
  std::vector<Fault> kinds = {Fault::ShortRead(1), Fault::EmptyRead(), Fault::Stall(), Fault::Timeout(),
                              Fault::Removal()};
  // Five kinds without a bulk exchange, eight with one: only there is a status phase aimed at.
  if (bulkExchange) {
    kinds.push_back(Fault::FailedStatus(1));
    kinds.push_back(Fault::ShortRead(1).InPhase(FaultPhase::Status));
    kinds.push_back(Fault::EmptyRead().InPhase(FaultPhase::Status));
  }
  return kinds;
}

std::vector<Aim> AimsOf(const ferrowyn::sim::Bridge& bridge) {
  std::vector<Aim> aims;
  std::map<std::string, std::uint32_t> seen;
  for (const std::string& command : bridge.CommandSequence()) {
    // Occurrences count from 1, per command: 45/0E, 85/01, 45/0E become #1, #1, #2.
    const std::uint32_t nth = ++seen[command];
    const auto classByte = static_cast<std::uint8_t>(std::stoul(command.substr(0, 2), nullptr, 16));
    const auto opcode = static_cast<std::uint8_t>(std::stoul(command.substr(3, 2), nullptr, 16));
    // Captured by value, since the aim outlives this loop's variables.
    aims.push_back({command + " #" + std::to_string(nth), true,
                    [=](const ferrowyn::sim::Fault& kind) { return kind.AtCommand(classByte, opcode, nth); }});
  }
  for (const ferrowyn::sim::Transfer& transfer : bridge.Transfers()) {
    if (transfer.kind != ferrowyn::sim::TransferKind::Control) continue;
    const std::uint8_t request = transfer.setup.request;
    // The prefix keeps these keys apart from the commands in the same map. Requests are counted by
    // request number alone, whatever the rest of their setup holds.
    const std::uint32_t nth = ++seen["vendor " + std::to_string(request)];
    aims.push_back({"vendor request " + std::to_string(request) + " #" + std::to_string(nth), false,
                    [=](const ferrowyn::sim::Fault& kind) { return kind.AtVendor(request, nth); }});
  }
  return aims;
}

// The phase is needed to tell apart the short and empty reads that FaultKinds lists twice.
std::string KindLabel(const ferrowyn::sim::Fault& kind) {
  return "fault kind " + std::to_string(static_cast<int>(kind.kind)) + " phase " +
         std::to_string(static_cast<int>(kind.phase));
}

}  // namespace hardening_test
