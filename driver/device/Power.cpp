// D0 entry and exit of the device object: the current state's D0Entry and D0Exit under
// DeviceLock, on the framework's power thread.
//
// D0 exit first stops the capture poll (the poll thread holds DeviceLock for a whole
// capture), and stops again any poll that a capture request started before the lock was
// taken, so no poll runs while the device is out of D0. From OS build 26100 on, a D0 exit
// for hibernation with the display off during an enrolment capture disables the reader
// interface.
#include "driver/device/CBioDev.h"
#include "driver/power/PowerNames.h"
#include "driver/power/ReaderInterface.h"
#include "driver/states/CDevState.h"
#include "driver/states/DeviceLockHold.h"
#include "driver/trace/DriverTrace.h"
#include "platform/winbio/WinBio.h"

namespace {
constexpr GUID kTraceFileGuid = {0x59b53f51, 0xdab9, 0x4e4a, {0xb5, 0x0e, 0xe9, 0x24, 0xbb, 0xf7, 0xc8, 0xef}};
}  // namespace

NTSTATUS CBioDev::OnD0Entry(WDF_POWER_DEVICE_STATE previousState) {
  DRV_TRACE_INFO(10, "OnD0Entry");
  const POWER_ACTION action = WdfDeviceGetSystemPowerAction(Device);
  DRV_TRACE_INFO(11, "OnD0Entry from %S, system action %S", PowerStateName(previousState),
                 SystemPowerActionName(action));
  DeviceLockHold hold(*this);
  SuspendedOutOfD0.store(false);
  GetCurrentState()->D0Entry();
  return STATUS_SUCCESS;
}

NTSTATUS CBioDev::OnD0Exit(WDF_POWER_DEVICE_STATE targetState) {
  DRV_TRACE_INFO(12, "OnD0Exit");
  const POWER_ACTION action = WdfDeviceGetSystemPowerAction(Device);
  DRV_TRACE_INFO(13, "OnD0Exit to %S, system action %S", PowerStateName(targetState), SystemPowerActionName(action));
  StopCapturePoll();
  DeviceLockHold hold(*this);
  while (PollThread != nullptr) {
    hold.Leave();
    StopCapturePoll();
    hold.Enter();
  }
  GetCurrentState()->D0Exit();
  SuspendedOutOfD0.store(targetState != WdfPowerDeviceD3Final);
  if (OsBuildNumber >= kInterfaceRulesBuild && DisplayState.load() == 0 && action == PowerActionHibernate &&
      CapturePurpose.load() == WINBIO_PURPOSE_ENROLL) {
    DRV_TRACE_INFO(14, "OnD0Exit: reader interface disabled for hibernation");
    SetReaderInterfaceState(*this, false);
  }
  return STATUS_SUCCESS;
}
