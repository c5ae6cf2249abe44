// The firmware operations of the states D0Download and D0Rom.
//
// D0Download is the state of the download at start: its Download sends the library's image
// through the staging file, its DownloadBuffer sends bytes it is given; both return the
// device to D0Idle on every path. D0Rom's DownloadStagedFile sends a staging file that an
// earlier download left behind. The staging path is shared by every device, so each of
// these holds StagingLock while it uses it.
#include "driver/device/CBioDev.h"
#include "driver/firmware/Firmware.h"
#include "driver/firmware/ImageBuffer.h"
#include "driver/firmware/StagingFiles.h"
#include "driver/states/DevStates.h"
#include "driver/trace/DriverTrace.h"
#include "driver/transport/CDevLink.h"
#include "platform/win32/FileSystem.h"

namespace {
constexpr GUID kTraceFileGuid = {0x2fadeec5, 0xafc2, 0x4e4f, {0x9f, 0x0b, 0x4d, 0x1b, 0xf0, 0xc4, 0xa7, 0x35}};
}  // namespace

void D0Download::Download(ULONG resourceId) {
  DRV_TRACE_INFO(10, "D0Download::Download resource %u", resourceId);
  {
    const std::lock_guard staging(StagingLock());
    CreateDirectoryA(kStagingRootFolder, nullptr);
    CreateDirectoryA(kStagingFolder, nullptr);
    ImageBuffer image;
    LoadBinaryResource(image, static_cast<USHORT>(resourceId));  // a failed load leaves no bytes
    DRV_TRACE_INFO(11, "D0Download::Download %u bytes to %s", image.Length, kStagingFile);
    // A file that was not written whole is not sent: a stale one would be the wrong image.
    const bool written = WriteStagingFile(image.View());
    ReleaseBuffer(image);
    if (written && FileExists(kStagingFile)) {
      if (DownloadFirmwareFile(*DeviceObject, kStagingFile) == 0) {
        DeleteFirmwareDump();
        RemoveFolder(kStagingFolder);
        RemoveFolder(kStagingRootFolder);
      }
    } else {
      DRV_TRACE_ERROR(12, "D0Download::Download: no staging file, nothing downloaded");
    }
  }
  DeviceObject->SetState(kStateD0Idle);
}

void D0Download::DownloadBuffer(const UCHAR* bytes, ULONG length) {
  DRV_TRACE_INFO(13, "D0Download::DownloadBuffer %u bytes", length);
  CDevSession* session = DeviceObject->Link ? DeviceObject->Link->Session.get() : nullptr;
  const ULONG result = DownloadFirmware(session, bytes, length);
  if (result == 0) {
    DeviceObject->FirmwareUpdated = 1;
    DRV_TRACE_INFO(14, "D0Download::DownloadBuffer: downloaded");
  } else {
    DRV_TRACE_ERROR(15, "D0Download::DownloadBuffer failed %08x", result);
  }
  DeviceObject->SetState(kStateD0Idle);
}

ULONG D0Rom::DownloadStagedFile() {
  const std::lock_guard staging(StagingLock());
  if (!FileExists(kStagingFile)) return 0;
  const ULONG result = DownloadFirmwareFile(*DeviceObject, kStagingFile);
  if (result != 0) return result;
  DeleteFirmwareDump();
  return RemoveFolder(kStagingFolder) ? 1 : 0;
}
