// The bookkeeping of the device object's template-delete jobs.
//
// A delete job runs on a detached thread after its request has completed, so it can still
// be running when the device is released. The device object keeps one DeleteJobTracker:
// a job enters it before its request completes and leaves it when its thread ends.
// FinishAndWait (release-hardware, and the tracker's own destruction as a last resort)
// refuses new jobs, cuts the pacing of running ones and waits until every one has deleted
// its last slot: a job whose request was answered as done does all its deletions, and no
// job touches the channel or the device object after they are gone.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/base/WinTypes.h"

class DeleteJobTracker {
 public:
  DeleteJobTracker() = default;
  DeleteJobTracker(const DeleteJobTracker&) = delete;
  DeleteJobTracker& operator=(const DeleteJobTracker&) = delete;
  ~DeleteJobTracker() { FinishAndWait(); }

  // A new job; false once the device is being released (the job cannot be carried out).
  bool Enter();
  // The job's thread ends (or was never made).
  void Leave();
  // Waits `milliseconds` of the stand-in clock between two deletions; returns at once once
  // the device is being released.
  void Pause(DWORD milliseconds);
  // Refuses new jobs, ends the pauses and waits until every running job has left.
  void FinishAndWait();
  ULONG Running();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  ULONG running_ = 0;
  bool finishing_ = false;
};
