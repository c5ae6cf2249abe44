// The unit thread's loop.
#include "host/service/UnitThread.h"

namespace ferrowyn::service {

UnitThread::UnitThread() : worker_([this] { Loop(); }) {}

UnitThread::~UnitThread() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void UnitThread::Run(const std::function<void()>& call) {
  if (OnUnitThread()) {
    call();
    return;
  }
  std::mutex doneLock;
  std::condition_variable doneWake;
  bool done = false;
  {
    std::lock_guard guard(lock_);
    calls_.push_back([&] {
      call();
      std::lock_guard doneGuard(doneLock);
      done = true;
      doneWake.notify_all();
    });
  }
  wake_.notify_all();
  std::unique_lock doneGuard(doneLock);
  doneWake.wait(doneGuard, [&] { return done; });
}

void UnitThread::Loop() {
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stopping_ || !calls_.empty(); });
    if (calls_.empty()) return;
    std::function<void()> call = std::move(calls_.front());
    calls_.pop_front();
    guard.unlock();
    call();
    guard.lock();
  }
}

}  // namespace ferrowyn::service
