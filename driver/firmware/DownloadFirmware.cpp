// The download sequence, and the download of an image file.
//
// An image goes to the device through the session's protocol object: CmdDownloadBegin with
// the image's trailer, then the image in pieces of at most 1024 bytes with their offsets,
// then the status poll: up to 100 polls, 50 ms apart while the device answers "busy".
// Each command takes ProtocolLock for its own exchange only, so other commands may pass
// between two pieces. The first failure ends the download with its DeviceErrorCode; the
// device then keeps the firmware it runs.
#include <algorithm>

#include "driver/device/CBioDev.h"
#include "driver/firmware/Firmware.h"
#include "driver/firmware/FirmwareImage.h"
#include "driver/firmware/ImageBuffer.h"
#include "driver/protocol/CDevProtocol.h"
#include "driver/trace/DriverTrace.h"
#include "driver/transport/CDevLink.h"
#include "driver/transport/CDevSession.h"

namespace {
constexpr GUID kTraceFileGuid = {0xbd95b080, 0x55b6, 0x417a, {0xb1, 0x47, 0xd3, 0x5e, 0xb2, 0xe8, 0xd6, 0x26}};

constexpr UCHAR kDownloadFailed = 0;
constexpr UCHAR kDownloadDone = 1;
}  // namespace

ULONG DownloadFirmware(CDevSession* session, const UCHAR* bytes, ULONG length) {
  if (bytes == nullptr) {
    DRV_TRACE_ERROR(10, "DownloadFirmware: no image");
    return static_cast<ULONG>(STATUS_INVALID_PARAMETER);
  }
  if (length < kImageTrailerFromEnd) {  // 0 included
    DRV_TRACE_ERROR(11, "DownloadFirmware: an image of %u bytes has no trailer", length);
    return static_cast<ULONG>(STATUS_INVALID_BUFFER_SIZE);
  }
  if (session == nullptr || !session->Protocol) {
    DRV_TRACE_ERROR(12, "DownloadFirmware: no device session");
    return static_cast<ULONG>(STATUS_INVALID_PARAMETER);
  }
  CDevProtocol& protocol = *session->Protocol;
  const std::span<const UCHAR> image(bytes, length);

  ULONG result = protocol.CmdDownloadBegin(*TrailerBytes(image));
  if (result != 0) {
    DRV_TRACE_ERROR(13, "DownloadFirmware: download begin failed %08x", result);
    return result;
  }
  for (ULONG offset = 0; offset < length;) {
    const ULONG piece = std::min(kDownloadChunkSize, length - offset);
    result = protocol.CmdDownloadChunk(offset, image.subspan(offset, piece));
    if (result != 0) {
      DRV_TRACE_ERROR(14, "DownloadFirmware: chunk at offset %u failed %08x", offset, result);
      return result;
    }
    offset += piece;
  }

  UCHAR status = 0;
  for (ULONG poll = 0; poll < kDownloadStatusPolls; ++poll) {
    result = protocol.CmdDownloadStatus(status);
    if (result != 0) {
      DRV_TRACE_ERROR(15, "DownloadFirmware: status poll failed %08x", result);
      return result;
    }
    DRV_TRACE_INFO(16, "DownloadFirmware: device download state %u", status);
    if (status == kDownloadDone) return 0;
    if (status == kDownloadFailed) {
      DRV_TRACE_ERROR(17, "DownloadFirmware: the device refused the image");
      return kDownloadDeviceFailed;
    }
    Sleep(kDownloadPollIntervalMs);
  }
  DRV_TRACE_ERROR(18, "DownloadFirmware: the device is still busy after %u polls", kDownloadStatusPolls);
  return kDownloadStillBusy;
}

ULONG DownloadFirmwareFile(CBioDev& device, const char* path) {
  DRV_TRACE_INFO(19, "DownloadFirmwareFile %s", path);
  ImageBuffer image;
  image.Path = path ? path : "";
  if (path == nullptr || !ReadFileToBuffer(image)) {
    DRV_TRACE_ERROR(20, "DownloadFirmwareFile: %s cannot be read", image.Path.c_str());
    return static_cast<ULONG>(STATUS_INVALID_PARAMETER);
  }
  CDevSession* session = device.Link ? device.Link->Session.get() : nullptr;
  const ULONG result = DownloadFirmware(session, image.Bytes.get(), image.Length);
  ReleaseBuffer(image);
  if (result != 0) {
    DRV_TRACE_ERROR(21, "DownloadFirmwareFile: %s failed %08x", image.Path.c_str(), result);
    return result;
  }
  device.FirmwareUpdated = 1;
  DRV_TRACE_INFO(22, "DownloadFirmwareFile: %s downloaded", image.Path.c_str());
  return 0;
}
