// The template-delete job tracker (see DeleteJobs.h).
#include "driver/record/DeleteJobs.h"

#include "platform/win32/Clock.h"

bool DeleteJobTracker::Enter() {
  std::lock_guard guard(lock_);
  if (finishing_) return false;
  ++running_;
  return true;
}

void DeleteJobTracker::Leave() {
  std::lock_guard guard(lock_);
  --running_;
  changed_.notify_all();
}

void DeleteJobTracker::Pause(DWORD milliseconds) {
  std::unique_lock guard(lock_);
  changed_.wait_for(guard, ferrowyn::clock::ToReal(milliseconds), [this] { return finishing_; });
}

void DeleteJobTracker::FinishAndWait() {
  std::unique_lock guard(lock_);
  finishing_ = true;
  changed_.notify_all();
  changed_.wait(guard, [this] { return running_ == 0; });
}

ULONG DeleteJobTracker::Running() {
  std::lock_guard guard(lock_);
  return running_;
}
