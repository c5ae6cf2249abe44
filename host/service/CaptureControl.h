// The capture cycle as the service runs it, with a time-out and an interruption: the unit
// thread starts the capture and waits on its event; a watch thread waits for the time-out
// (or an interruption from any thread, such as Ctrl-C) and then calls the sensor adapter's
// Cancel, so the driver completes the request as cancelled; the unit thread then collects
// it with FinishCapture and, for a good capture, hands the sample on with PushDataToEngine.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "host/service/BiometricUnit.h"

namespace ferrowyn::service {

inline constexpr std::uint32_t kNoCaptureTimeout = 0xFFFFFFFF;

// How a capture cycle ended.
enum class CaptureEnd { kCollected, kTimedOut, kInterrupted, kNotStarted };

class CaptureControl {
 public:
  explicit CaptureControl(std::uint32_t timeoutMs = kNoCaptureTimeout) : timeoutMs_(timeoutMs) {}
  CaptureControl(const CaptureControl&) = delete;
  CaptureControl& operator=(const CaptureControl&) = delete;

  // From any thread: cancels the capture under way and every later one.
  void Interrupt();
  bool Interrupted() const;

  // One cycle on the unit thread (the unit's capture step calls it).
  HRESULT Run(BiometricUnit& unit, WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL* rejectDetail);
  CaptureEnd LastEnd() const;

  // The cycle as the unit's capture step; the control must outlive the unit's use of it.
  BiometricUnit::CaptureStep Step();

 private:
  const std::uint32_t timeoutMs_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool interrupted_ = false;
  bool collected_ = false;  // the unit thread's wait has ended
  CaptureEnd lastEnd_ = CaptureEnd::kNotStarted;
};

}  // namespace ferrowyn::service
