// Release at release-hardware: undoes bring-up, whatever step it reached.
//
// The capture poll stops (and a held capture request is completed) before the display
// notification goes, so no notification runs against a poll that is ending; the delete
// jobs and the enrol record go before the transport objects they use. The device object
// itself is destroyed by OnReleaseHardware right after.
#include "driver/device/CBioDev.h"
#include "driver/record/EnrollRecord.h"
#include "driver/trace/DriverTrace.h"
#include "driver/transport/CDevChannel.h"
#include "driver/transport/CDevLink.h"
#include "platform/win32/ConsoleCtrl.h"
#include "platform/win32/PowerNotify.h"

namespace {
constexpr GUID kTraceFileGuid = {0xe71c4a95, 0x0d38, 0x4b6f, {0x9e, 0x21, 0x6a, 0xf4, 0x13, 0xb8, 0x57, 0xc2}};
}  // namespace

NTSTATUS CBioDev::ReleaseHardware() {
  DRV_TRACE_INFO(10, "CBioDev::ReleaseHardware");
  // Stops the capture poll, waits for the capture paths still running and completes a
  // held capture request, so no cancel routine reaches the object once it is gone.
  ReleaseCaptureRequest();

  if (DisplayNotifyHandle != nullptr) {
    const DWORD unregistered = PowerSettingUnregisterNotification(DisplayNotifyHandle);
    if (unregistered != ERROR_SUCCESS) DRV_TRACE_ERROR(11, "display notification not unregistered: %u", unregistered);
    DisplayNotifyHandle = nullptr;
  }
  if (!SetConsoleCtrlHandler(&CBioDev::ConsoleCtrlHandler, FALSE))
    DRV_TRACE_ERROR(12, "console handler not removed, error %u", GetLastError());

  FinishDeleteJobs(*this);
  ReleaseEnrollRecord(*this);

  if (Link != nullptr) {
    DestroyDevLink(Link);
    delete Link;
    Link = nullptr;
  }
  if (Channel != nullptr) {
    DestroyDevChannel(Channel);
    delete Channel;
    Channel = nullptr;
  }
  return STATUS_SUCCESS;
}
