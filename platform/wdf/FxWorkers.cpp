// The framework's growing worker pool.
#include "platform/wdf/FxWorkers.h"

#include "platform/wdf/FxObject.h"

namespace ferrowyn::wdf {

void WorkerPool::Post(std::function<void()> task) {
  std::lock_guard guard(lock_);
  if (stopping_) Fatal("framework", "work posted to a device that is being deleted");
  tasks_.push_back(std::move(task));
  // Every queued task needs a thread of its own that is free now, or a new one.
  if (tasks_.size() > idle_) threads_.emplace_back([this] { Run(); });
  work_.notify_one();
}

void WorkerPool::Shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(lock_);
    for (const std::thread& thread : threads_)
      if (thread.get_id() == std::this_thread::get_id()) Fatal("framework", "a device deleted from its own callback");
    stopping_ = true;
    threads.swap(threads_);
  }
  work_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

bool WorkerPool::OnPoolThread() {
  std::lock_guard guard(lock_);
  for (const std::thread& thread : threads_)
    if (thread.get_id() == std::this_thread::get_id()) return true;
  return false;
}

void WorkerPool::Run() {
  std::unique_lock guard(lock_);
  for (;;) {
    ++idle_;
    work_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty()) return;  // stopping, nothing left
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    guard.unlock();
    task();
    task = nullptr;  // its captures go before the lock is taken again
    guard.lock();
  }
}

}  // namespace ferrowyn::wdf
