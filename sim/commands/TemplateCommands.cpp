// The template table and template deletion.
//
// The table is read as records laid back to back (35 bytes each, 52 with host binding).
// A read asks for whole records; it gets at most the whole table: a host asking for more
// receives a short transfer. The first read after the host came up is the table its
// host-slot choice saw.
// Deletion is not scoped to a host: 255 clears every slot, whoever committed it.
#include <algorithm>

#include "sim/Templates.h"
#include "sim/commands/Commands.h"

namespace ferrowyn::sim::commands {
namespace {

constexpr std::uint8_t kAllSlots = 255;

}  // namespace

// 45/0E: the template table (the bridge sends no more of it than the block asks for).
void ReadTemplates(Device& device, Exchange& exchange) {
  exchange.dataIn.clear();
  for (const TemplateSlot& slot : device.state.slots) AppendRecord(slot, device.state, exchange.dataIn);
  if (device.tableReadOwed) {
    device.tableAsRead = device.state.slots;
    device.tableReadOwed = false;
  }
}

// 05/0F p2 = slot, 255 = every slot: the slot's record becomes all zero. An enrolment open
// on the slot stays open.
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
