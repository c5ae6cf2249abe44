// The device channel's life and its vendor requests.
#include "driver/transport/CDevChannel.h"

#include <new>

#include "driver/trace/DriverTrace.h"
#include "driver/transport/UsbTransfers.h"

namespace {
constexpr GUID kTraceFileGuid = {0x00ed8bbd, 0xe2da, 0x4487, {0x87, 0x0c, 0xd1, 0x7f, 0x19, 0x6f, 0x3a, 0xde}};
constexpr ULONG kEraseFirstAddress = 0xEB000;
// The bound lies inside the last sector: 0x1F8000 is below it and is erased, while the next step,
// 0x1F9000, ends the loop. A bound of 0x1F8000 would leave that sector out.
constexpr ULONG kEraseEnd = 0x1F8FFF;  // addresses below this are erased
constexpr ULONG kEraseStep = 0x1000;   // one sector
}  // namespace

// After a failure, *channel tells the caller what remains: null when the allocation failed,
// otherwise a channel with empty Pipes that the caller still has to free.
NTSTATUS CreateDevChannel(WDFUSBDEVICE usbDevice, CDevChannel** channel) {
  if (channel == nullptr) return STATUS_INVALID_PARAMETER;
  *channel = new (std::nothrow) CDevChannel{};
  if (*channel == nullptr) {
    DRV_TRACE_ERROR(10, "device channel not made: status %x", STATUS_INSUFFICIENT_RESOURCES);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  (*channel)->UsbDevice = usbDevice;

  NTSTATUS status = MakePipeSet(usbDevice, &(*channel)->Pipes);
  if (NT_SUCCESS(status)) status = DiscoverPipes((*channel)->Pipes.get());
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(11, "device channel pipes not found: status %x", status);
    (*channel)->Pipes.reset();
  }
  return status;
}

// ChannelLock is deleted without being taken first, so no ReadDeviceInfo or EraseFlashRegion may
// be running on the channel or start afterwards.
void DestroyDevChannel(CDevChannel* channel) {
  if (channel == nullptr) return;
  channel->Pipes.reset();
  channel->ChannelLock.Delete();
}

NTSTATUS ReadDeviceInfo(CDevChannel* channel, UCHAR blockId, UCHAR* destination) {
  if (channel == nullptr) return STATUS_INVALID_PARAMETER;
  ExchangeLockHold hold(channel->ChannelLock);
  if (destination == nullptr) {
    DRV_TRACE_ERROR(20, "device information block %u: no destination", static_cast<ULONG>(blockId));
    return STATUS_INVALID_PARAMETER;
  }
  const NTSTATUS status = VendorControlTransfer(
      channel->Pipes.get(), kRequestTypeVendorDeviceToHost, kVendorRequestReadInfoBlock, blockId, 0,
      static_cast<USHORT>(sizeof(DeviceInfoBlock)), destination, static_cast<ULONG>(sizeof(DeviceInfoBlock)));
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(21, "device information block %u not read: status %x", static_cast<ULONG>(blockId), status);
    return status;
  }
  return STATUS_SUCCESS;
}

NTSTATUS EraseFlashRegion(CDevChannel* channel) {
  if (channel == nullptr) return STATUS_INVALID_PARAMETER;
  DRV_TRACE_INFO(30, "flash erase begins");
  ExchangeLockHold hold(channel->ChannelLock);
  for (ULONG address = kEraseFirstAddress; address < kEraseEnd; address += kEraseStep) {
    // The address is split over two request fields: bits 8 to 23 go into index, bits 0 to 7 into
    // the high byte of value. 0xEB000 gives index 0x0EB0 and value 0; value stays 0 throughout,
    // because each address is a multiple of 0x1000.
    const auto value = static_cast<USHORT>((address & 0xFF) << 8);
    const auto index = static_cast<USHORT>((address >> 8) & 0xFFFF);
    const NTSTATUS status = VendorControlTransfer(channel->Pipes.get(), kRequestTypeVendorHostToDevice,
                                                  kVendorRequestEraseSector, value, index, 0, nullptr, 0);
    // Stricter than NT_SUCCESS: a success code other than STATUS_SUCCESS also ends the loop. The
    // transfer's own status goes only to the trace, and sectors erased before the stop stay
    // erased.
    if (status != STATUS_SUCCESS) {
      DRV_TRACE_ERROR(31, "flash erase stopped at address %x: status %x", address, status);
      return STATUS_UNSUCCESSFUL;
    }
  }
  return STATUS_SUCCESS;
}
