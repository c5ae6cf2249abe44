// The image check at every device start: is the embedded image meant for this device, and
// is it newer than the firmware the device runs?
//
// The image names the USB vendor and product ids and the chip it is for; the device's ids
// come from its hardware ID, its chip id from information block 8 (bytes 6, 7) and its
// firmware version from block 10 (bytes 0 to 3, byte 3 most significant). Only an image
// that names this device and whose version is strictly greater moves the device to
// D0Download. An embedded image too short to hold its fields is treated as a mismatch.
#include "common/LittleEndian.h"
#include "driver/device/CBioDev.h"
#include "driver/firmware/EmbeddedImage.h"
#include "driver/firmware/Firmware.h"
#include "driver/firmware/FirmwareImage.h"
#include "driver/firmware/ImageBuffer.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x0423b3d5, 0x32cb, 0x431e, {0x8a, 0x53, 0xe1, 0x8b, 0x13, 0xb3, 0xaf, 0xeb}};
}  // namespace

bool CheckFirmwareImage(CBioDev& device) {
  ImageBuffer image;
  if (!LoadBinaryResource(image, ferrowyn::driver::kFirmwareResourceId)) {
    DRV_TRACE_ERROR(10, "CheckFirmwareImage: no firmware image to compare");
    return false;
  }
  const std::optional<ImageTrailer> trailer = ReadImageTrailer(image.View());
  if (trailer) device.ImageVersion = trailer->Version;
  const std::optional<FirmwareIdentity> identity = ReadFirmwareIdentity(image.View());
  const ULONG length = image.Length;
  ReleaseBuffer(image);
  if (!trailer || !identity) {
    DRV_TRACE_ERROR(11, "CheckFirmwareImage: an image of %u bytes has no complete identification", length);
    return false;
  }

  if (device.UsbVid != identity->VendorId || device.UsbPid != identity->ProductId) {
    DRV_TRACE_INFO(12, "CheckFirmwareImage: image for %04x:%04x, device %04x:%04x", identity->VendorId,
                   identity->ProductId, device.UsbVid, device.UsbPid);
    return false;
  }
  const USHORT deviceChip = ferrowyn::le::Load16(device.InfoBlock8, 6);
  if (deviceChip != identity->ChipId) {
    DRV_TRACE_INFO(13, "CheckFirmwareImage: image for chip %04x, device chip %04x", identity->ChipId, deviceChip);
    return false;
  }

  const std::span<const UCHAR, 4> deviceVersion = std::span(device.InfoBlock10).first<4>();
  DRV_TRACE_INFO(14, "CheckFirmwareImage: image version %!, device firmware %!",
                 std::span<const std::uint8_t>(trailer->Version), std::span<const std::uint8_t>(deviceVersion));
  if (CompareFirmwareVersions(trailer->Version, deviceVersion) <= 0) return false;
  device.SetState(kStateD0Download);
  return true;
}
