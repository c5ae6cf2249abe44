// Counting a path that runs on the device object, for the scope it runs in.
//
// Release-hardware waits until no capture path (poll thread, capture request, cancel
// routine) still runs on the device object before the object goes away.
#pragma once

#include <atomic>

class ActivityCount {
 public:
  explicit ActivityCount(std::atomic<int>& count) : count_(count) { count_.fetch_add(1); }
  ~ActivityCount() { count_.fetch_sub(1); }
  ActivityCount(const ActivityCount&) = delete;
  ActivityCount& operator=(const ActivityCount&) = delete;

 private:
  std::atomic<int>& count_;
};
