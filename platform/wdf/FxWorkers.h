// The framework's worker threads: where queue callbacks and cancel routines run.
//
// A pool never makes a task wait for a free thread: when every thread is busy (a callback
// may block for long, waiting for a lock or for D0), a new one is started. Threads stay
// until the pool shuts down, which waits for the tasks already posted.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrowyn::wdf {

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() { Shutdown(); }

  void Post(std::function<void()> task);
  // Runs what was posted, then joins every thread. Not from one of the pool's threads.
  void Shutdown();
  bool OnPoolThread();

 private:
  void Run();

  std::mutex lock_;
  std::condition_variable work_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace ferrowyn::wdf
