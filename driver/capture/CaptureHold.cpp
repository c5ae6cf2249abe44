// The capture hold rule.
#include "driver/capture/CaptureHold.h"

#include "driver/trace/DriverTrace.h"
#include "platform/win32/WtsSession.h"
#include "platform/winbio/WinBio.h"

namespace {
constexpr GUID kTraceFileGuid = {0x4c1e9a37, 0x82d5, 0x4f0b, {0xa6, 0x19, 0x3e, 0x7d, 0x50, 0xc2, 0x8b, 0x14}};
}  // namespace

bool ApplyCaptureHoldRule(CBioDev& device) {
  // A call that fails any test changes neither field, so a capture for another purpose does not
  // use up the rule.
  if (device.CapturePurpose.load() != WINBIO_PURPOSE_IDENTIFY || device.ConsoleLockState != WTS_SESSIONSTATE_LOCK ||
      device.LastResultCode.load() != kResultMatch)
    return false;
  device.LastResultCode = kResultHeld;
  // A later match alone does not rearm the rule; the lock state must also be set to locked again.
  device.ConsoleLockState = WTS_SESSIONSTATE_UNKNOWN;
  DRV_TRACE_INFO(10, "identify capture held without polling (match while locked)");
  return true;
}
