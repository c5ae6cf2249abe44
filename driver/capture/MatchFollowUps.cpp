// IOCTL_MOC_POST_MATCH_RESULT and the waits for the next capture start.
//
// The engine adapter posts the outcome of each identification (0 match, 11 no match). The
// request is completed at once; the follow-up commands the device asks for (CmdOp15,
// CmdOp11, CmdDisplayMode) then go out under DeviceLock, and some outcomes wait for the
// next capture start instead: up to a time-out, the lock is given up for each 50 ms sleep
// so that CaptureData can take it and set CaptureStartedFlag.
//
// Nothing holds the device in D0 once the request is completed, and the waits last
// seconds, so every follow-up command goes out under a temporary idle reference, taken
// before DeviceLock.
#include "driver/capture/CaptureHold.h"
#include "driver/device/CBioDev.h"
#include "driver/dispatch/RequestBuffers.h"
#include "driver/firmware/AlternateVendorId.h"
#include "driver/power/TemporaryIdleReference.h"
#include "driver/protocol/ChannelCommands.h"
#include "driver/states/DeviceLockHold.h"
#include "driver/trace/DriverTrace.h"
#include "platform/win32/WtsSession.h"

namespace {
constexpr GUID kTraceFileGuid = {0xea6b3fa4, 0xad8f, 0x4945, {0xb0, 0xd6, 0xaf, 0x9d, 0x32, 0x84, 0xe7, 0x11}};

constexpr ULONG kPostResultWaitMs = 5000;
constexpr DWORD kWaitStepMs = 50;
constexpr UCHAR kNoMatchesBeforeOp15 = 3;

void TraceCommand(const char* name, ULONG result) {
  if (result != 0)
    DRV_TRACE_ERROR(10, "%s failed %08x", name, result);
  else
    DRV_TRACE_INFO(11, "%s sent", name);
}

bool AllSlotsUsed(const CBioDev& device) { return device.EnrolledCount == device.TemplateCapacity; }

// Waits under DeviceLock (given up for each sleep) until CaptureStartedFlag is set or more
// than timeoutMs have passed. True when a capture started; on a time-out the lock is held.
bool WaitForCaptureStart(CBioDev& device, DeviceLockHold& hold, ULONG timeoutMs, ULONGLONG start) {
  if (device.CaptureStartedFlag.load() != 0) return true;
  while (GetTickCount64() - start <= timeoutMs) {
    hold.Leave();
    Sleep(kWaitStepMs);
    hold.Enter();
    if (device.CaptureStartedFlag.load() != 0) return true;
  }
  return false;
}

// A capture that started while the lock was given up for the reference ends the wait as
// one within it would: its start must not be followed by the time-out's commands.
bool CaptureStartedAfterAll(const CBioDev& device) {
  if (device.CaptureStartedFlag.load() == 0) return false;
  DRV_TRACE_INFO(17, "a capture started after the time-out: no command");
  return true;
}

}  // namespace

void CBioDev::PostMatchResult(WDFREQUEST request) {
  const RequestBuffers buffers = TakeRequestBuffers(*this, request);
  if (buffers.input.empty()) {
    DRV_TRACE_ERROR(12, "PostMatchResult: no result byte");
    WdfRequestComplete(request, STATUS_INVALID_PARAMETER);
    return;
  }
  const UCHAR result = buffers.input[0];
  LastResultCode = result;
  DRV_TRACE_INFO(13, "PostMatchResult: result %u", static_cast<ULONG>(result));
  WdfRequestComplete(request, STATUS_SUCCESS);
  // From here on nothing reaches the caller.

  bool waitStart = false;
  bool waitModeOff = false;
  {
    const TemporaryIdleReference powered(*this);
    DeviceLockHold hold(*this);
    // Read again under the lock: the hold rule of a capture accepted meanwhile may have
    // changed it, and then the posted result no longer asks for its follow-ups.
    const UCHAR code = LastResultCode.load();
    const bool locked = ConsoleLockState == WTS_SESSIONSTATE_LOCK;
    const bool unlocked = ConsoleLockState == WTS_SESSIONSTATE_UNLOCK;
    const bool sendsOp11 = UsbVid != AlternateVendorId;
    if (code == kResultMatch) {
      NoMatchCounter = 0;
      if (FeatureFlag2 && locked) TraceCommand("CmdOp15", CmdOp15(Channel));
      if (sendsOp11) TraceCommand("CmdOp11", CmdOp11(Channel));
    }
    if (locked && code == kResultNoMatch) {
      ++NoMatchCounter;
      DRV_TRACE_INFO(14, "PostMatchResult: no match %u while locked", static_cast<ULONG>(NoMatchCounter));
      if (NoMatchCounter == kNoMatchesBeforeOp15) {
        if (FeatureFlag2) TraceCommand("CmdOp15", CmdOp15(Channel));
        NoMatchCounter = 0;
      }
    }
    if (unlocked && code == kResultNoMatch) {
      NoMatchCounter = 0;
      if (FeatureFlag2 && AllSlotsUsed(*this))
        waitStart = true;
      else if (!FeatureFlag2 && DisplayModeCommands && AllSlotsUsed(*this))
        waitModeOff = true;
    }
  }
  if (waitStart || waitModeOff) CaptureStartedFlag = 0;
  if (waitStart) WaitCaptureStart(kPostResultWaitMs, true);
  if (waitModeOff) WaitCaptureStartModeOff();
}

void CBioDev::WaitCaptureStart(ULONG timeoutMs, bool displayMode) {
  const ULONGLONG start = GetTickCount64();
  DeviceLockHold hold(*this);
  if (WaitForCaptureStart(*this, hold, timeoutMs, start)) return;
  DRV_TRACE_INFO(15, "WaitCaptureStart: no capture within %u ms", timeoutMs);
  hold.Leave();  // waiting for D0 with the lock held would stall D0 entry
  const TemporaryIdleReference powered(*this);
  hold.Enter();
  if (CaptureStartedAfterAll(*this)) return;
  if (DisplayModeCommands && displayMode && AllSlotsUsed(*this))
    TraceCommand("CmdDisplayMode", CmdDisplayMode(Channel, kDisplayModeOff));
  TraceCommand("CmdOp15", CmdOp15(Channel));
  hold.Leave();
}

void CBioDev::WaitCaptureStartModeOff() {
  const ULONGLONG start = GetTickCount64();
  DeviceLockHold hold(*this);
  if (WaitForCaptureStart(*this, hold, kPostResultWaitMs, start)) return;
  DRV_TRACE_INFO(16, "WaitCaptureStartModeOff: no capture within %u ms", kPostResultWaitMs);
  hold.Leave();  // waiting for D0 with the lock held would stall D0 entry
  const TemporaryIdleReference powered(*this);
  hold.Enter();
  if (CaptureStartedAfterAll(*this)) return;
  TraceCommand("CmdDisplayMode", CmdDisplayMode(Channel, kDisplayModeOff));
  hold.Leave();
}
