// The timed capture cycle.
#include "host/service/CaptureControl.h"

#include <chrono>
#include <thread>

#include "platform/win32/Win32.h"

namespace ferrowyn::service {

void CaptureControl::Interrupt() {
  // The watch thread of a capture under way wakes and cancels it; a later cycle does not start.
  std::lock_guard guard(lock_);
  interrupted_ = true;
  changed_.notify_all();
}

bool CaptureControl::Interrupted() const {
  std::lock_guard guard(lock_);
  return interrupted_;
}

CaptureEnd CaptureControl::LastEnd() const {
  std::lock_guard guard(lock_);
  return lastEnd_;
}

BiometricUnit::CaptureStep CaptureControl::Step() {
  return [this](BiometricUnit& unit, WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL* rejectDetail) {
    return Run(unit, purpose, rejectDetail);
  };
}

HRESULT CaptureControl::Run(BiometricUnit& unit, WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL* rejectDetail) {
  {
    std::lock_guard guard(lock_);
    lastEnd_ = CaptureEnd::kNotStarted;
    if (interrupted_) return WINBIO_E_CANCELED;
    collected_ = false;
  }
  WINBIO_PIPELINE* pipeline = unit.Pipeline();
  LPOVERLAPPED overlapped = nullptr;
  HRESULT result = unit.Logged("Sensor.StartCapture", pipeline->SensorInterface->StartCapture(pipeline, purpose, &overlapped));
  if (FAILED(result)) return result;
  if (overlapped == nullptr) return E_POINTER;

  // The watch: at the time-out or an interruption, cancel from this second thread while the
  // unit thread waits on the capture's event.
  CaptureEnd end = CaptureEnd::kCollected;
  std::thread watch([&] {
    std::unique_lock guard(lock_);
    const auto stop = [&] { return collected_ || interrupted_; };
    bool stopped = true;
    if (timeoutMs_ == kNoCaptureTimeout) changed_.wait(guard, stop);
    else stopped = changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs_), stop);
    if (collected_) return;
    end = stopped ? CaptureEnd::kInterrupted : CaptureEnd::kTimedOut;
    guard.unlock();
    unit.Cancel();
  });
  // The event is signalled also when the request completed at once. The watch is joined
  // before anything else goes out on the handle: its Cancel reaches every request on it.
  WaitForSingleObject(overlapped->hEvent, INFINITE);
  {
    std::lock_guard guard(lock_);
    collected_ = true;
    changed_.notify_all();
  }
  watch.join();
  {
    std::lock_guard guard(lock_);
    lastEnd_ = end;
  }

  result = unit.Logged("Sensor.FinishCapture", pipeline->SensorInterface->FinishCapture(pipeline, rejectDetail));
  if (FAILED(result)) return result;
  return unit.Logged("Sensor.PushDataToEngine",
                     pipeline->SensorInterface->PushDataToEngine(pipeline, purpose, 0, rejectDetail));
}

}  // namespace ferrowyn::service
