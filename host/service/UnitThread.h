// The unit thread: every member of one pipeline runs on it, one call at a time, as the
// service's sensor control thread does. Run hands a call over and waits for it; any other
// thread may only cancel (BiometricUnit::Cancel), which does not go through this thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ferrowyn::service {

class UnitThread {
 public:
  UnitThread();
  ~UnitThread();  // finishes the calls already handed over, then joins
  UnitThread(const UnitThread&) = delete;
  UnitThread& operator=(const UnitThread&) = delete;

  // Runs `call` on the unit thread and returns once it has returned; a call made from the
  // unit thread itself runs at once.
  void Run(const std::function<void()>& call);
  bool OnUnitThread() const { return std::this_thread::get_id() == worker_.get_id(); }

 private:
  void Loop();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> calls_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace ferrowyn::service
