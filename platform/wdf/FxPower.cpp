// The device's power thread: start, removal, system sleep, and the moves between D0 and Dx.
//
// Power-up demand: while the device is in Dx (idle, not in system sleep) an idle reference
// (WdfDeviceStopIdle) or a request waiting on a power-managed queue makes the power thread
// run D0 entry (previous = the Dx state) and restart the power-managed queues. The idle
// timer that takes it to Dx is in FxIdle.cpp; the power thread runs it.
#include <algorithm>
#include <cstdio>

#include "platform/wdf/FxDevice.h"
#include "platform/wdf/WdfUsb.h"
#include "platform/win32/Clock.h"

namespace ferrowyn::wdf {
namespace {

// The power thread re-reads the clock at least this often while the idle timer runs, so a
// change of the clock's scale takes effect.
constexpr std::chrono::milliseconds kLongestTimerWait{50};

}  // namespace

void FxDevice::RunOnPowerThread(std::function<void()> work) {
  if (OnPowerThread() || workers_.OnPoolThread()) Fatal("framework host", "a host call made from a driver callback");
  PowerTask task{std::move(work)};
  std::unique_lock guard(lock);
  if (quit_) Fatal("framework host", "the device was removed");
  powerTasks_.push_back(&task);
  changed.notify_all();
  changed.wait(guard, [&] { return task.done; });
}

void FxDevice::PowerLoop() {
  std::unique_lock guard(lock);
  for (;;) {
    if (surpriseRemovalPending_) {
      surpriseRemovalPending_ = false;
      guard.unlock();
      RemoveNow(true);
      guard.lock();
      continue;
    }
    if (!powerTasks_.empty()) {
      PowerTask* task = powerTasks_.front();
      powerTasks_.pop_front();
      guard.unlock();
      task->work();
      guard.lock();
      task->done = true;
      changed.notify_all();
      continue;
    }
    if (quit_) return;
    if (NeedPowerUpLocked()) {
      PowerUpLocked(guard);
      continue;
    }
    if (idleArmed_ && IdleEligibleLocked()) {
      const std::uint64_t now = clock::NowMs();
      if (now >= idleDeadlineMs_) {
        PowerDownLocked(guard, IdleTargetLocked(), true);
        continue;
      }
      changed.wait_for(guard, std::min<std::chrono::nanoseconds>(clock::ToReal(idleDeadlineMs_ - now), kLongestTimerWait));
      continue;
    }
    changed.wait(guard);
  }
}

std::size_t FxDevice::PowerManagedWaitingLocked() const {
  std::size_t count = 0;
  for (const auto& queue : queues)
    if (queue->powerManaged) count += queue->waiting.size();
  return count;
}

bool FxDevice::NeedPowerUpLocked() const {
  if (!started_ || removing_ || failed_ || systemSuspended_ || power != Power::Dx || powerUpBlocked_) return false;
  return idleReferences_ > 0 || PowerManagedWaitingLocked() > 0 || (dxForIdle_ && !idleEnabled_);
}

bool FxDevice::AllRequestsDoneLocked() const {
  return std::all_of(queues.begin(), queues.end(),
                     [](const auto& q) { return q->waiting.empty() && q->presented.empty(); });
}

void FxDevice::PowerUpLocked(std::unique_lock<std::mutex>& guard) {
  const WDF_POWER_DEVICE_STATE previous = dxState;
  const bool resumeUsb = usbSuspended_;
  power = Power::EnteringD0;
  changed.notify_all();
  guard.unlock();
  if (resumeUsb) config.usb->Resume();
  const NTSTATUS status = pnp.EvtDeviceD0Entry ? pnp.EvtDeviceD0Entry(Handle(), previous) : STATUS_SUCCESS;
  Deferred later;
  guard.lock();
  usbSuspended_ = false;
  if (NT_SUCCESS(status)) {
    power = Power::D0;
    dxForIdle_ = false;
    DispatchLocked(later);
  } else {
    std::fprintf(stderr, "wdf: D0 entry failed with 0x%08X; the device stays in Dx\n", static_cast<unsigned>(status));
    power = Power::Dx;
    powerUpBlocked_ = true;
    ++powerUpFailures_;
    lastPowerUpFailure_ = status;
    for (const auto& queue : queues)
      while (queue->powerManaged && !queue->waiting.empty()) FinishLocked(queue->waiting.front(), status, 0, later);
  }
  UpdateIdleLocked();
  changed.notify_all();
  guard.unlock();
  later.Run();
  guard.lock();
}

void FxDevice::PowerDownLocked(std::unique_lock<std::mutex>& guard, WDF_POWER_DEVICE_STATE target, bool forIdle) {
  power = Power::LeavingD0;
  idleArmed_ = false;
  changed.notify_all();
  StopQueuesLocked(guard, true, WdfRequestStopActionSuspend);
  guard.unlock();
  const NTSTATUS status = pnp.EvtDeviceD0Exit ? pnp.EvtDeviceD0Exit(Handle(), target) : STATUS_SUCCESS;
  if (!NT_SUCCESS(status))
    std::fprintf(stderr, "wdf: D0 exit failed with 0x%08X; the device goes to Dx all the same\n",
                 static_cast<unsigned>(status));
  if (config.usb) config.usb->Suspend();
  guard.lock();
  usbSuspended_ = config.usb != nullptr;
  power = Power::Dx;
  dxState = target;
  dxForIdle_ = forIdle;
  UpdateIdleLocked();
  changed.notify_all();
}

void FxDevice::StopQueuesLocked(std::unique_lock<std::mutex>& guard, bool powerManaged, ULONG action) {
  struct Stop {
    std::shared_ptr<FxQueue> queue;
    std::shared_ptr<FxRequest> request;
    bool viaCallback;
  };
  const bool purge = action == WdfRequestStopActionPurge;
  std::vector<Stop> stops;
  for (const auto& queue : queues) {
    if (queue->powerManaged != powerManaged) continue;
    if (purge) queue->purged = true;
    for (const auto& request : queue->presented) {
      const bool viaCallback = queue->ioStop != nullptr;
      if (viaCallback) request->stopPending = true;
      else if (purge && request->cancelRoutine != nullptr) {  // no EvtIoStop: a purge cancels what it can
        request->cancelRequested = true;
        ScheduleCancelLocked(*request);
      }
      stops.push_back({queue, request, viaCallback});
    }
  }
  for (const Stop& stop : stops) {
    if (!stop.viaCallback) continue;
    // The driver may have completed it meanwhile; a request still waiting for its stop gets it.
    if (stop.request->state != FxRequest::State::Presented || !stop.request->stopPending) continue;
    const bool cancelable = stop.request->cancelRoutine != nullptr || stop.request->cancelOwned;
    const ULONG flags = action | (cancelable ? WdfRequestStopRequestCancelable : 0);
    guard.unlock();
    stop.queue->ioStop(stop.queue->Handle(), stop.request->Handle(), flags);
    guard.lock();
  }
  // A request is done with the stop once acknowledged, completed, or moved to another queue.
  changed.wait(guard, [&] {
    return std::all_of(stops.begin(), stops.end(), [](const Stop& stop) {
      const auto state = stop.request->state;
      if (state != FxRequest::State::Presented) return true;
      return stop.viaCallback && !stop.request->stopPending;
    });
  });
  if (!purge) return;
  Deferred later;
  for (const auto& queue : queues)
    while (queue->powerManaged == powerManaged && !queue->waiting.empty())
      FinishLocked(queue->waiting.front(), STATUS_CANCELLED, 0, later);
  guard.unlock();
  later.Run();
  guard.lock();
}

NTSTATUS FxDevice::Start() {
  NTSTATUS result = STATUS_SUCCESS;
  // A USB device that leaves the bus by itself is surprise-removed, as the bus driver
  // reports it; the power thread runs the removal.
  if (config.usb) {
    const std::weak_ptr<FxDevice> weak = Self();
    config.usb->SetRemovalHandler([weak] {
      if (const std::shared_ptr<FxDevice> device = weak.lock()) device->BeginSurpriseRemoval();
    });
  }
  RunOnPowerThread([&] {
    {
      std::lock_guard guard(lock);
      if (started_ || failed_ || removing_) {
        result = STATUS_INVALID_DEVICE_STATE;
        return;
      }
    }
    const WDFDEVICE self = Handle();
    NTSTATUS status = pnp.EvtDevicePrepareHardware ? pnp.EvtDevicePrepareHardware(self, nullptr, nullptr)
                                                   : STATUS_SUCCESS;
    if (NT_SUCCESS(status)) {
      {
        std::lock_guard guard(lock);
        prepared_ = true;
        power = Power::EnteringD0;
      }
      status = pnp.EvtDeviceD0Entry ? pnp.EvtDeviceD0Entry(self, WdfPowerDeviceD3Final) : STATUS_SUCCESS;
    }
    if (!NT_SUCCESS(status)) {
      {
        std::lock_guard guard(lock);
        power = Power::Off;
        prepared_ = false;
      }
      // Release hardware follows a failed start, as it undoes what prepare did.
      if (pnp.EvtDeviceReleaseHardware) pnp.EvtDeviceReleaseHardware(self, nullptr);
      std::lock_guard guard(lock);
      failed_ = true;
      changed.notify_all();
      result = status;
      return;
    }
    Deferred later;
    std::lock_guard guard(lock);
    power = Power::D0;
    started_ = true;
    const auto target = std::weak_ptr<io::IoTarget>(Self());
    for (Interface& entry : interfaces) {
      entry.enabled = true;
      entry.id = io::RegisterInterface(entry.guid, io::InterfacePath(number, entry.guid, entry.reference), target, true);
    }
    DispatchLocked(later);
    UpdateIdleLocked();
    changed.notify_all();
  });
  return result;
}

void FxDevice::BeginSurpriseRemoval() {
  std::lock_guard guard(lock);
  if (quit_ || removing_) return;
  surpriseRemovalPending_ = true;
  changed.notify_all();
}

void FxDevice::Remove(bool surprise) {
  RunOnPowerThread([&] { RemoveNow(surprise); });
}

void FxDevice::RemoveNow(bool surprise) {
  {
    std::lock_guard guard(lock);
    if (removing_) return;
    removing_ = true;
    idleArmed_ = false;
    for (Interface& entry : interfaces) {
      if (entry.id != 0) io::UnregisterInterface(entry.id);
      entry.id = 0;
    }
    changed.notify_all();  // StopIdle waiters give up
  }
  const WDFDEVICE self = Handle();
  if (surprise && pnp.EvtDeviceSurpriseRemoval) pnp.EvtDeviceSurpriseRemoval(self);
  std::unique_lock guard(lock);
  StopQueuesLocked(guard, true, WdfRequestStopActionPurge);
  if (power == Power::D0) {
    power = Power::LeavingD0;
    guard.unlock();
    if (pnp.EvtDeviceD0Exit) pnp.EvtDeviceD0Exit(self, WdfPowerDeviceD3Final);
    guard.lock();
  }
  power = Power::Off;
  dxState = WdfPowerDeviceD3Final;
  // A queue callback may still run: one that answered and goes on waiting, or one of the
  // default queue that is still working. Release hardware deletes what such a callback
  // uses, so it waits for every one to return (nothing new is presented once removal has
  // begun); after D0 exit nothing the driver holds can keep them blocked for long.
  changed.wait(guard, [&] {
    return std::none_of(queues.begin(), queues.end(), [](const auto& queue) { return queue->callbacksRunning > 0; });
  });
  if (prepared_) {
    prepared_ = false;
    guard.unlock();
    if (pnp.EvtDeviceReleaseHardware) pnp.EvtDeviceReleaseHardware(self, nullptr);
    guard.lock();
  }
  StopQueuesLocked(guard, false, WdfRequestStopActionPurge);
  changed.wait(guard, [&] { return AllRequestsDoneLocked() && callbacksRunning_ == 0; });
  guard.unlock();
  ReleaseUsbTarget(self);
  DeleteObject(shared_from_this());
  guard.lock();
  removed_ = true;
  changed.notify_all();
}

bool FxDevice::WaitForRemoval(std::chrono::milliseconds realTimeout) {
  std::unique_lock guard(lock);
  return changed.wait_for(guard, realTimeout, [&] { return removed_; });
}

void FxDevice::Suspend(POWER_ACTION action) {
  systemAction = action;
  RunOnPowerThread([&] {
    std::unique_lock guard(lock);
    if (!started_ || removing_ || systemSuspended_) return;
    systemSuspended_ = true;
    resumeToD0_ = power == Power::D0;
    idleArmed_ = false;
    if (resumeToD0_) PowerDownLocked(guard, WdfPowerDeviceD3, false);
  });
}

void FxDevice::Resume() {
  RunOnPowerThread([&] {
    std::unique_lock guard(lock);
    if (systemSuspended_) {
      systemSuspended_ = false;
      if (resumeToD0_ && power == Power::Dx && !removing_) PowerUpLocked(guard);
      UpdateIdleLocked();
      changed.notify_all();
    }
  });
  systemAction = PowerActionNone;
}

WDF_POWER_DEVICE_STATE FxDevice::CurrentPowerState() {
  std::lock_guard guard(lock);
  return (power == Power::D0 || power == Power::LeavingD0) ? WdfPowerDeviceD0 : dxState;
}

bool FxDevice::WaitForPowerState(WDF_POWER_DEVICE_STATE state, std::chrono::milliseconds realTimeout) {
  std::unique_lock guard(lock);
  return changed.wait_for(guard, realTimeout, [&] {
    const WDF_POWER_DEVICE_STATE now = (power == Power::D0 || power == Power::LeavingD0) ? WdfPowerDeviceD0 : dxState;
    return now == state;
  });
}

}  // namespace ferrowyn::wdf
