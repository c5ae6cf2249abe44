// The bookkeeping of the device object's template-delete jobs.
//
// A delete job runs on a detached thread after its request has completed, so it can still
// be running when the device is released. The device object keeps one DeleteJobTracker:
// a job enters it before its request completes and leaves it when its thread ends;
// StopAndWait (release-hardware, and the tracker's own destruction as a last resort) tells
// running jobs to stop at their next slot and waits until none is left, so no job touches
// the channel or the device object after they are gone.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/base/WinTypes.h"

class DeleteJobTracker {
 public:
  DeleteJobTracker() = default;
  DeleteJobTracker(const DeleteJobTracker&) = delete;
  DeleteJobTracker& operator=(const DeleteJobTracker&) = delete;
  ~DeleteJobTracker() { StopAndWait(); }

  // A new job; false once the device is being released (the job must not start).
  bool Enter();
  // The job's thread ends (or was never made).
  void Leave();
  // Waits `milliseconds` of the stand-in clock; false, at once, when the jobs are told to stop.
  bool Pause(DWORD milliseconds);
  bool Stopping();
  // Tells running jobs to stop and waits until every one has left. Jobs cannot enter again.
  void StopAndWait();
  ULONG Running();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  ULONG running_ = 0;
  bool stopping_ = false;
};
