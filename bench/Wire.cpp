// The wire tally and the replay.
#include "bench/Wire.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ferrowyn::bench {

void WaitForQuiet(sim::Bridge& bridge) {
  constexpr int kQuietChecks = 5;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::uint64_t seen = bridge.TransferCount();
  for (int quiet = 0; quiet < kQuietChecks && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::uint64_t now = bridge.TransferCount();
    quiet = now == seen ? quiet + 1 : 0;
    seen = now;
  }
}

bool ExchangeOpen(const sim::Bridge& bridge) {
  const std::vector<sim::CommandRecord> commands = bridge.Commands();
  return !commands.empty() && !commands.back().complete;
}

WireTally TakeTally(sim::Bridge& bridge) {
  WireTally tally;
  for (const sim::Transfer& transfer : bridge.Transfers()) {
    if (transfer.kind == sim::TransferKind::Reset) continue;
    ++tally.transfers;
    if (transfer.kind == sim::TransferKind::Control) ++tally.control;
    tally.bytes += transfer.data.size();
  }
  tally.commands = bridge.Commands().size();
  bridge.ClearLog();
  return tally;
}

Replay::Replay(sim::Bridge& bridge) : transfers_(bridge.Transfers()) {
  std::size_t largest = 0;
  for (const sim::Transfer& transfer : transfers_)
    largest = std::max<std::size_t>({largest, transfer.requested, transfer.setup.length});
  buffer_.resize(std::max<std::size_t>(largest, 64));
  bridge.ClearLog();
}

std::size_t Replay::ControlCount() const {
  return static_cast<std::size_t>(std::count_if(transfers_.begin(), transfers_.end(), [](const sim::Transfer& t) {
    return t.kind == sim::TransferKind::Control;
  }));
}

bool Replay::SendTo(sim::Bridge& bridge) {
  bool same = true;
  for (const sim::Transfer& transfer : transfers_) {
    usb::TransferResult result{STATUS_SUCCESS, 0};
    switch (transfer.kind) {
      case sim::TransferKind::Reset:
        bridge.ResetPipe(transfer.endpoint);
        continue;
      case sim::TransferKind::Control: {
        std::copy(transfer.data.begin(), transfer.data.end(), buffer_.begin());
        result = bridge.ControlTransfer(transfer.setup, std::span(buffer_.data(), transfer.setup.length),
                                        transfer.timeoutMs);
        break;
      }
      case sim::TransferKind::BulkOut:
        result = bridge.BulkWrite(transfer.endpoint, transfer.data, transfer.timeoutMs);
        break;
      case sim::TransferKind::BulkIn:
        result = bridge.BulkRead(transfer.endpoint, std::span(buffer_.data(), transfer.requested), transfer.timeoutMs);
        break;
    }
    same = same && result.status == transfer.status;
  }
  return same;
}

}  // namespace ferrowyn::bench
