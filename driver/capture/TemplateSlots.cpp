// Counting the used template slots: for the identify dispatch (EnrolledCount, under
// DeviceLock) and for IOCTL_MOC_CHECK_SLOTS_FULL (on the sequential queue, without it).
//
// Both read the whole template table through the device channel into a zeroed buffer, so
// records a short read did not fill count as free, and count the records whose byte 0 is
// exactly 1.
#include <algorithm>
#include <vector>

#include "driver/device/CBioDev.h"
#include "driver/dispatch/RequestBuffers.h"
#include "driver/protocol/ChannelCommands.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x2b7f4c61, 0xe8d3, 0x4a05, {0x91, 0x6c, 0xb0, 0x45, 0x1d, 0x7e, 0x3f, 0x82}};

constexpr std::size_t kSlotRecordSize = 35;
constexpr std::size_t kHostBoundSlotRecordSize = 52;
constexpr UCHAR kSlotUsed = 1;
constexpr UCHAR kSlotsFull = 0;
constexpr UCHAR kSlotFree = 0xFF;

struct SlotCount {
  ULONG result = 0;  // 0 or the table read's DeviceErrorCode
  UCHAR used = 0;
};

SlotCount CountUsedSlots(CBioDev& device) {
  const std::size_t recordSize = device.HostBinding ? kHostBoundSlotRecordSize : kSlotRecordSize;
  std::vector<UCHAR> table(device.TemplateCapacity * recordSize, 0);
  SlotCount count;
  if (table.empty()) return count;  // a device without slots has no table to read
  count.result = CmdReadTemplates(device.Channel, table.data(),
                                  static_cast<ULONG>(table.size()));
  if (count.result != 0) return count;
  for (std::size_t slot = 0; slot < device.TemplateCapacity; ++slot)
    if (table[slot * recordSize] == kSlotUsed) ++count.used;
  return count;
}

}  // namespace

ULONG CBioDev::CountEnrolledTemplates() {
  EnrolledCount = 0;
  DRV_TRACE_INFO(10, "CountEnrolledTemplates: %u slots", static_cast<ULONG>(TemplateCapacity));
  const SlotCount count = CountUsedSlots(*this);
  if (count.result != 0) {
    DRV_TRACE_ERROR(11, "CountEnrolledTemplates: table not read %08x", count.result);
    return count.result;
  }
  EnrolledCount = count.used;
  DRV_TRACE_INFO(12, "CountEnrolledTemplates: %u used", EnrolledCount);
  return 0;
}

void CBioDev::CheckTemplateSlotsFull(WDFREQUEST request) {
  const SlotCount count = CountUsedSlots(*this);
  if (count.result != 0) {
    DRV_TRACE_ERROR(13, "CheckTemplateSlotsFull: table not read %08x", count.result);
    WdfRequestComplete(request, STATUS_UNSUCCESSFUL);
    return;
  }
  const UCHAR reply = count.used == TemplateCapacity ? kSlotsFull : kSlotFree;
  DRV_TRACE_INFO(14, "CheckTemplateSlotsFull: %u of %u used", static_cast<ULONG>(count.used),
                 static_cast<ULONG>(TemplateCapacity));
  // The reply is one byte; a longer buffer gets zeros after it.
  const std::span<std::uint8_t> output = TakeRequestBuffers(*this, request).output;
  std::fill(output.begin(), output.end(), 0);
  if (!output.empty()) output[0] = reply;
  WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, output.size());
}
