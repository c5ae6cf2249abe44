// IOCTL_MOC_UPDATE_FIRMWARE_FILE: a client names a firmware file, the driver downloads it.
//
// The input is a narrow path ending in a zero byte; the file it names is opened and
// nothing else. The download runs in whatever state the device is in and leaves it there;
// its post-update command follows at the next start of the device object. An input with
// no zero byte within its length is refused like an unreadable file.
#include <algorithm>
#include <string>

#include "driver/device/CBioDev.h"
#include "driver/dispatch/RequestBuffers.h"
#include "driver/firmware/Firmware.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x8977dec0, 0xa478, 0x4144, {0xa2, 0x13, 0x60, 0x65, 0xa2, 0xbf, 0x12, 0x47}};
}  // namespace

void CBioDev::UpdateFirmwareFromFile(WDFREQUEST request) {
  DRV_TRACE_INFO(10, "UpdateFirmwareFromFile");
  const RequestBuffers buffers = TakeRequestBuffers(*this, request);
  const auto end = std::find(buffers.input.begin(), buffers.input.end(), std::uint8_t{0});
  if (end == buffers.input.end()) {
    DRV_TRACE_ERROR(11, "UpdateFirmwareFromFile: no terminated path in %u input bytes",
                    static_cast<ULONG>(buffers.input.size()));
    WdfRequestComplete(request, STATUS_INVALID_PARAMETER);
    return;
  }
  const std::string path(buffers.input.begin(), end);
  const ULONG result = DownloadFirmwareFile(*this, path.c_str());
  if (result != 0) {
    WdfRequestComplete(request, static_cast<NTSTATUS>(result));
    return;
  }
  // The output is reported whole and carries nothing: zeros, written once the path was read
  // (input and output may share one buffer).
  std::fill(buffers.output.begin(), buffers.output.end(), std::uint8_t{0});
  WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, buffers.output.size());
}
