// The walk of the host-slot choice over the template table.
#include "driver/protocol/HostSlotChoice.h"

#include <algorithm>

#include "common/MocIoctl.h"

namespace {
using ferrowyn::moc::HostBoundTemplateSlot;
constexpr std::size_t kRecordSize = sizeof(HostBoundTemplateSlot);
}  // namespace

std::uint8_t ChooseHostSlot(std::span<const std::uint8_t> table, std::span<const std::uint8_t, 16> hostId,
                            std::uint8_t capacity) {
  // The division drops a partial record at the end: 130 bytes with capacity 10 give 130 / 52 = 2
  // records, so no subspan below reaches past the table.
  const std::size_t records = std::min<std::size_t>(capacity, table.size() / kRecordSize);
  bool anyUsed = false;
  std::uint8_t largest = 0;
  for (std::size_t index = 0; index < records; ++index) {
    const std::span<const std::uint8_t> record = table.subspan(index * kRecordSize, kRecordSize);
    if (record[offsetof(HostBoundTemplateSlot, InUse)] != ferrowyn::moc::kTemplateSlotUsed) continue;
    const std::uint8_t hostSlot = record[offsetof(HostBoundTemplateSlot, HostSlot)];
    const auto host = record.subspan(offsetof(HostBoundTemplateSlot, Host), hostId.size());
    // A match ends the walk, so `largest` only matters when no used record carries this host id.
    if (std::equal(host.begin(), host.end(), hostId.begin())) return hostSlot;
    // A stored host slot can be 0, so `largest` alone cannot tell an empty table (result 0) from
    // one whose only host has slot 0 (result 1).
    anyUsed = true;
    largest = std::max(largest, hostSlot);
  }
  return anyUsed ? static_cast<std::uint8_t>(largest + 1) : 0;
}
