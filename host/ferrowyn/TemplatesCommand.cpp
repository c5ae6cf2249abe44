// `ferrowyn templates`: the device's template table as the adapters read it, decoded.
//
// The table is read with IOCTL_MOC_READ_TEMPLATES for as many records as the device
// parameters give (slot count; 52-byte records on a host-bound device, else 35), or for
// ten 35-byte records when the parameters cannot be had, as the adapters fall back to.
// Output: slots=, record_size=, used=, then one line per slot: "slotN=free", or "slotN=used"
// (in-use byte 1) or "slotN=state:B" (any other in-use byte), followed by kind=,
// sub_factor= and identity= (hex), and on a host-bound device host_slot= and host_id=.
#include <cstdio>
#include <string>

#include "common/MocIoctl.h"
#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/DeviceSession.h"
#include "host/ferrowyn/Hex.h"

namespace ferrowyn::tool {
namespace {

using moc::HostBoundTemplateSlot;
using moc::TemplateSlot;

constexpr std::size_t kFallbackSlots = 10;

struct TableShape {
  std::size_t slots = kFallbackSlots;
  std::size_t recordSize = sizeof(TemplateSlot);
  bool hostBound = false;
};

TableShape AskShape(DeviceSession& session) {
  TableShape shape;
  const Completion parameters = session.Send(IOCTL_MOC_GET_DEVICE_PARAMETERS, {}, sizeof(moc::DeviceParameters), false);
  if (parameters.status < 0 || parameters.output.size() < sizeof(moc::DeviceParameters)) {
    std::fprintf(stderr, "ferrowyn: device parameters not read (status %s); reading %zu plain records\n",
                 FormatHex32(static_cast<std::uint32_t>(parameters.status)).c_str(), kFallbackSlots);
    return shape;
  }
  shape.slots = parameters.output[offsetof(moc::DeviceParameters, TemplateSlotCount)];
  shape.hostBound = parameters.output[offsetof(moc::DeviceParameters, SlotFormat)] == 1;
  shape.recordSize = shape.hostBound ? sizeof(HostBoundTemplateSlot) : sizeof(TemplateSlot);
  return shape;
}

std::string Field(std::span<const std::uint8_t> record, std::size_t offset, std::size_t length) {
  return FormatHex(record.subspan(offset, length));
}

void PrintSlot(std::size_t index, std::span<const std::uint8_t> record, bool hostBound) {
  const std::uint8_t inUse = record[offsetof(TemplateSlot, InUse)];
  if (inUse == 0) {
    std::printf("slot%zu=free\n", index);
    return;
  }
  const std::string state = inUse == moc::kTemplateSlotUsed ? "used" : "state:" + std::to_string(inUse);
  std::printf("slot%zu=%s kind=%u sub_factor=%u identity=%s", index, state.c_str(),
              static_cast<unsigned>(record[offsetof(TemplateSlot, IdentityKind)]),
              static_cast<unsigned>(record[offsetof(TemplateSlot, SubFactor)]),
              Field(record, offsetof(TemplateSlot, Identity), sizeof(moc::IdentityField)).c_str());
  if (hostBound)
    std::printf(" host_slot=%u host_id=%s", static_cast<unsigned>(record[offsetof(HostBoundTemplateSlot, HostSlot)]),
                Field(record, offsetof(HostBoundTemplateSlot, Host), sizeof(moc::HostId)).c_str());
  std::printf("\n");
}

}  // namespace

int RunTemplates(const Options& options) {
  DeviceSession session;
  std::string error;
  if (!session.Open(options, error)) {
    std::fprintf(stderr, "ferrowyn: %s\n", error.c_str());
    return 1;
  }
  const TableShape shape = AskShape(session);
  const std::size_t length = shape.slots * shape.recordSize;
  std::printf("slots=%zu\n", shape.slots);
  std::printf("record_size=%zu\n", shape.recordSize);
  if (length == 0) {
    std::printf("used=0\n");
    return 0;
  }
  const Completion table = session.Send(IOCTL_MOC_READ_TEMPLATES, {}, length, false);
  if (table.status < 0 || table.output.size() < length) {
    std::fprintf(stderr, "ferrowyn: template table not read: status %s, error %u, %zu bytes\n",
                 FormatHex32(static_cast<std::uint32_t>(table.status)).c_str(), static_cast<unsigned>(table.error),
                 table.output.size());
    return 1;
  }
  const std::span<const std::uint8_t> bytes(table.output);
  std::size_t used = 0;
  for (std::size_t index = 0; index < shape.slots; ++index)
    if (bytes[index * shape.recordSize] == moc::kTemplateSlotUsed) ++used;
  std::printf("used=%zu\n", used);
  for (std::size_t index = 0; index < shape.slots; ++index)
    PrintSlot(index, bytes.subspan(index * shape.recordSize, shape.recordSize), shape.hostBound);
  return 0;
}

}  // namespace ferrowyn::tool
