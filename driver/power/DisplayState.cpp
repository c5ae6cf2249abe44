// The console display-state notification (GUID_CONSOLE_DISPLAY_STATE): what the display
// coming on or going off means for a held capture, the idle reference, the device's
// display mode and the reader interface.
//
// It runs on a system notification thread at any time after bring-up, without DeviceLock
// (the poll thread holds that lock for a whole capture): it reads PendingCaptureRequest
// and sets DisplayState and IdleReferenceHeld, all atomics. It may fire while bring-up
// still writes the device's fields: DisplayModeCommands is read only once a capture is
// held (which follows bring-up), and OsBuildNumber is an atomic. Its display-mode commands
// take only the channel's lock, each under a temporary idle reference so the device is in D0.
#include "driver/device/CBioDev.h"
#include "driver/power/ReaderInterface.h"
#include "driver/protocol/ChannelCommands.h"
#include "driver/trace/DriverTrace.h"
#include "platform/win32/PowerNotify.h"
#include "platform/winbio/WinBio.h"

namespace {
constexpr GUID kTraceFileGuid = {0x8e04b7c2, 0x39fa, 0x4d61, {0xa0, 0x5b, 0x2f, 0xc8, 0x91, 0x6e, 0x07, 0xd3}};

constexpr UCHAR kDisplayOff = 0;
constexpr UCHAR kDisplayOn = 1;

bool CaptureHeld(const CBioDev& device) { return device.PendingCaptureRequest.load() != nullptr; }

// CmdDisplayMode under a temporary idle reference (sent without one when it cannot be taken).
void SendDisplayMode(CBioDev& device, UCHAR mode) {
  const NTSTATUS idle = WdfDeviceStopIdle(device.Device, TRUE);
  DRV_TRACE_INFO(10, "display notification: temporary idle reference %x", idle);
  const ULONG result = CmdDisplayMode(device.Channel, mode);
  if (result != 0)
    DRV_TRACE_ERROR(11, "display mode %u failed %08x", static_cast<ULONG>(mode), result);
  else
    DRV_TRACE_INFO(12, "display mode %u sent", static_cast<ULONG>(mode));
  if (NT_SUCCESS(idle)) WdfDeviceResumeIdle(device.Device);
}

void DisplayOn(CBioDev& device, POWER_ACTION action) {
  if (CaptureHeld(device) && device.DisplayModeCommands) SendDisplayMode(device, kDisplayModeOn);
  DRV_TRACE_INFO(13, "display on: idle reference held %u", device.IdleReferenceHeld.load());
  if (device.IdleReferenceHeld.load() == 0 && CaptureHeld(device)) {
    const NTSTATUS taken = device.TakeIdleReference();
    DRV_TRACE_INFO(14, "display on: idle reference %x", taken);
    // The capture may have ended meanwhile; its end gave back what it found, so a
    // reference taken after that goes back here.
    if (NT_SUCCESS(taken) && !CaptureHeld(device)) device.GiveBackIdleReference();
  }
  if (device.OsBuildNumber < kInterfaceRulesBuild) {
    if (device.EnrollActiveFlag.load() != 0) {
      DRV_TRACE_INFO(15, "display on during an enrolment: reader interface enabled");
      SetReaderInterfaceState(device, true);
    }
  } else if (action == PowerActionHibernate && device.CapturePurpose.load() == WINBIO_PURPOSE_ENROLL) {
    DRV_TRACE_INFO(16, "display on during hibernation: reader interface enabled");
    SetReaderInterfaceState(device, true);
  }
}

void DisplayOff(CBioDev& device) {
  if (device.IdleReferenceHeld.load() == 1 && CaptureHeld(device)) {
    device.GiveBackIdleReference();
    device.ArmIdleWake();
  }
  if (CaptureHeld(device) && device.EnrollActiveFlag.load() == 0 && device.DisplayModeCommands)
    SendDisplayMode(device, kDisplayModeOff);
  if (device.OsBuildNumber < kInterfaceRulesBuild && device.EnrollActiveFlag.load() != 0) {
    DRV_TRACE_INFO(17, "display off during an enrolment: reader interface disabled");
    SetReaderInterfaceState(device, false);
  }
}

}  // namespace

ULONG CALLBACK CBioDev::OnConsoleDisplayState(PVOID context, ULONG type, PVOID setting) {
  UNREFERENCED_PARAMETER(type);
  auto* device = static_cast<CBioDev*>(context);
  const auto* broadcast = static_cast<const POWERBROADCAST_SETTING*>(setting);
  if (device == nullptr || broadcast == nullptr || broadcast->DataLength == 0) {
    DRV_TRACE_ERROR(18, "display notification without setting data, error %u", GetLastError());
    return 0;
  }
  const POWER_ACTION action = WdfDeviceGetSystemPowerAction(device->Device);
  const UCHAR state = broadcast->Data[0];
  DRV_TRACE_INFO(19, "display state %u (enrolment %u)", static_cast<ULONG>(state), device->EnrollActiveFlag.load());
  device->DisplayState = state;
  if (state == kDisplayOn)
    DisplayOn(*device, action);
  else if (state == kDisplayOff)
    DisplayOff(*device);
  return 0;
}
