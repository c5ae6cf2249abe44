// Init of the host-bound class: the host-slot choice, run once while the device link is
// built. The commands are in SecureCommands.cpp, HostBindingCommands.cpp,
// ProtocolCommands.cpp, TemplateCommands.cpp and DownloadCommands.cpp.
#include "driver/protocol/CDevProtocol.h"

#include <algorithm>
#include <memory>
#include <new>

#include "common/MocIoctl.h"
#include "driver/device/HostId.h"
#include "driver/protocol/HostSlotChoice.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x6b0f3e52, 0x1c4d, 0x4a7e, {0x9a, 0x31, 0x5e, 0x2d, 0x87, 0x40, 0xc6, 0x1b}};
constexpr ULONG kRecordSize = sizeof(ferrowyn::moc::HostBoundTemplateSlot);
}  // namespace

NTSTATUS CHostBoundProtocol::InitHostBinding() {
  if (!ReadHostId(HostId)) {
    DRV_TRACE_ERROR(10, "InitHostBinding: no HostId");
    return STATUS_UNSUCCESSFUL;
  }
  DRV_TRACE_INFO(11, "InitHostBinding: HostId %!", std::span<const UCHAR>(HostId));

  // The table is read as TemplateCapacity (10) records whatever the device holds, before
  // the device has said how many it has: a device with more slots shows only its first
  // ten here. The buffer starts zeroed and only the records that arrived whole are
  // walked, so bytes a smaller device (or a short transfer) did not send never count.
  const ULONG length = TemplateCapacity * kRecordSize;
  std::unique_ptr<UCHAR[]> table(new (std::nothrow) UCHAR[length]());
  if (!table) {
    DRV_TRACE_ERROR(12, "InitHostBinding: no memory for a table of %u bytes", length);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  ULONG delivered = 0;
  ULONG error = 0;
  const NTSTATUS status = CmdReadTemplates(table.get(), length, delivered, error);
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(13, "InitHostBinding: template table not read, status %x", status);
    return status;
  }
  if (delivered < length) DRV_TRACE_INFO(14, "InitHostBinding: %u of %u table bytes arrived", delivered, length);

  HostSlot = ChooseHostSlot(std::span<const UCHAR>(table.get(), std::min(delivered, length)), HostId, TemplateCapacity);
  DRV_TRACE_INFO(15, "InitHostBinding: HostSlot %u", static_cast<ULONG>(HostSlot));
  return STATUS_SUCCESS;
}
