// Idle: the timer, the idle references and the idle settings.
//
// Once idle settings are assigned with Enabled not WdfFalse, the device goes to Dx (DxState;
// D2 for PowerDeviceMaximum or an unspecified state) when IdleTimeout ms of the stand-in
// clock (5000 for an IdleTimeout of 0, the framework's default) have passed with no idle
// reference held and nothing waiting, presented or in a callback on a power-managed queue.
// The timer starts again whenever that condition becomes true, and when settings are
// assigned; the power thread (FxPower.cpp) watches it.
#include <algorithm>

#include "platform/wdf/FxDevice.h"
#include "platform/win32/Clock.h"

namespace ferrowyn::wdf {
namespace {

constexpr ULONG kDefaultIdleTimeoutMs = 5000;

}  // namespace

bool FxDevice::IdleEligibleLocked() const {
  if (!started_ || removing_ || failed_ || systemSuspended_ || power != Power::D0 || !idleEnabled_ ||
      idleReferences_ > 0)
    return false;
  return std::none_of(queues.begin(), queues.end(), [](const auto& q) { return q->powerManaged && q->Activity() > 0; });
}

WDF_POWER_DEVICE_STATE FxDevice::IdleTargetLocked() const {
  switch (idleSettings ? idleSettings->DxState : PowerDeviceMaximum) {
    case PowerDeviceD1: return WdfPowerDeviceD1;
    case PowerDeviceD3: return WdfPowerDeviceD3;
    default: return WdfPowerDeviceD2;
  }
}

void FxDevice::UpdateIdleLocked() {
  if (!IdleEligibleLocked()) {
    idleArmed_ = false;
    return;
  }
  if (idleArmed_) return;
  idleArmed_ = true;
  const ULONG timeout = idleSettings->IdleTimeout == 0 ? kDefaultIdleTimeoutMs : idleSettings->IdleTimeout;
  idleDeadlineMs_ = clock::NowMs() + timeout;
  changed.notify_all();
}

bool FxDevice::IdleNow() {
  bool idled = false;
  RunOnPowerThread([&] {
    std::unique_lock guard(lock);
    if (!IdleEligibleLocked()) return;
    PowerDownLocked(guard, IdleTargetLocked(), true);
    idled = true;
  });
  return idled;
}

NTSTATUS FxDevice::StopIdle(bool waitForD0) {
  std::unique_lock guard(lock);
  if (removing_ || failed_) return STATUS_INVALID_DEVICE_STATE;
  ++idleReferences_;
  powerUpBlocked_ = false;
  UpdateIdleLocked();
  changed.notify_all();
  if (power == Power::D0) return STATUS_SUCCESS;
  // D0 entry calling it: the device is being brought up on this very thread.
  if (power == Power::EnteringD0 && OnPowerThread()) return STATUS_SUCCESS;
  if (!waitForD0) return STATUS_PENDING;
  if (OnPowerThread())
    Fatal("WdfDeviceStopIdle", "WaitForD0 on the framework's power thread while the device is not in D0 waits for ever");
  const std::uint64_t failures = powerUpFailures_;
  changed.wait(guard, [&] { return power == Power::D0 || removing_ || failed_ || powerUpFailures_ != failures; });
  if (power == Power::D0) return STATUS_SUCCESS;
  --idleReferences_;
  UpdateIdleLocked();
  return (removing_ || failed_) ? STATUS_INVALID_DEVICE_STATE : lastPowerUpFailure_;
}

void FxDevice::ResumeIdle() {
  std::lock_guard guard(lock);
  if (idleReferences_ == 0) Fatal("WdfDeviceResumeIdle", "no idle reference is held: unbalanced resume");
  --idleReferences_;
  UpdateIdleLocked();
  changed.notify_all();
}

NTSTATUS FxDevice::AssignIdleSettings(const WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS& settings) {
  std::lock_guard guard(lock);
  idleSettings = settings;
  idleEnabled_ = settings.Enabled != WdfFalse;
  idleArmed_ = false;  // new settings start the timer again
  UpdateIdleLocked();
  changed.notify_all();
  return STATUS_SUCCESS;
}

long FxDevice::IdleReferenceCount() {
  std::lock_guard guard(lock);
  return idleReferences_;
}

}  // namespace ferrowyn::wdf
