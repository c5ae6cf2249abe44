// Enrolment begin and the template table.
//
// The table is read as records laid back to back (35 bytes each, 52 with host binding).
// A read gets at most the whole table: a host asking for more receives a short transfer.
#include <algorithm>

#include "sim/commands/Commands.h"

namespace ferrowyn::sim::commands {
namespace {

constexpr std::uint8_t kAllSlots = 255;

void AppendRecord(const TemplateSlot& slot, bool hostBound, std::vector<std::uint8_t>& out) {
  out.push_back(slot.inUse);
  out.push_back(slot.identityKind);
  out.push_back(slot.subFactor);
  out.insert(out.end(), slot.identity.begin(), slot.identity.end());
  if (!hostBound) return;
  out.push_back(slot.hostSlot);
  out.insert(out.end(), slot.hostId.begin(), slot.hostId.end());
}

}  // namespace

// 05/20 p2 = slot: opens an enrolment session on a free slot, replacing any open one.
void EnrollBegin(Device& device, Exchange& exchange) {
  const std::uint8_t slot = exchange.block.p2;
  if (slot >= device.state.capacity) return exchange.Fail(device_status::kInvalidParameter);
  if (device.state.slots[slot].inUse != 0) return exchange.Fail(device_status::kSlotNotFree);
  device.activity.enrol = {.open = true, .slot = slot, .collected = 0};
}

// 45/0E: the template table (the bridge sends no more of it than the block asks for).
void ReadTemplates(Device& device, Exchange& exchange) {
  const bool hostBound = device.state.HostBinding();
  exchange.dataIn.clear();
  for (const TemplateSlot& slot : device.state.slots) AppendRecord(slot, hostBound, exchange.dataIn);
}

// 05/0F p2 = slot, 255 = every slot: the slot's record becomes all zero.
void DeleteTemplate(Device& device, Exchange& exchange) {
  const std::uint8_t slot = exchange.block.p2;
  if (slot == kAllSlots) {
    std::fill(device.state.slots.begin(), device.state.slots.end(), TemplateSlot{});
    return;
  }
  if (slot >= device.state.capacity) return exchange.Fail(device_status::kInvalidParameter);
  device.state.slots[slot] = {};
}

}  // namespace ferrowyn::sim::commands
