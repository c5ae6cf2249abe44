// The post-update rule, run by StartDevice whenever a download has succeeded.
//
// One vendor's devices with one image version need a flash region erased before the
// device restarts into the new firmware; every device then gets CmdPostUpdate, which has
// no status block. Only a post-update command that went out clears FirmwareUpdated: until
// then every start of the device object tries again.
#include <array>

#include "driver/device/CBioDev.h"
#include "driver/firmware/AlternateVendorId.h"
#include "driver/firmware/Firmware.h"
#include "driver/protocol/DownloadCommands.h"
#include "driver/trace/DriverTrace.h"
#include "driver/transport/CDevChannel.h"

namespace {
constexpr GUID kTraceFileGuid = {0xa047b2f0, 0xc646, 0x4d97, {0x82, 0xd3, 0xa2, 0xde, 0x3e, 0x9f, 0xec, 0x5f}};

// ImageVersion bytes 0 to 3 (trailer bytes 4 to 7) of the image that needs the erase.
constexpr std::array<UCHAR, 4> kEraseImageVersion = {0x00, 0x00, 0x29, 0xF0};
}  // namespace

bool RunPostUpdateRule(CBioDev& device) {
  if (device.FirmwareUpdated == 0) return false;
  if (device.UsbVid == AlternateVendorId && device.ImageVersion == kEraseImageVersion) {
    const NTSTATUS erased = device.Channel ? EraseFlashRegion(device.Channel) : STATUS_INVALID_PARAMETER;
    DRV_TRACE_INFO(10, "RunPostUpdateRule: flash erase %08x", erased);
  }
  const ULONG result = CmdPostUpdate(device.Link);
  if (result != 0) {
    DRV_TRACE_ERROR(11, "RunPostUpdateRule: post-update command failed %08x", result);
    return false;
  }
  device.FirmwareUpdated = 0;
  DRV_TRACE_INFO(12, "RunPostUpdateRule: the device restarts into its new firmware");
  return true;
}
