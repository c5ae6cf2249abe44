// The notification thread of the system-event stand-ins: each delivery gets a thread of
// its own, deliveries never overlap, and the raiser waits until it has ended.
#include <system_error>
#include <thread>

#include "platform/win32/SystemInternals.h"

namespace ferrowyn::win32::detail {

namespace {
thread_local const CallbackDelivery* deliveringFor = nullptr;
}

bool CallbackDelivery::OnDeliveryThread() const { return deliveringFor == this; }

bool CallbackDelivery::Deliver(const std::function<void()>& deliver) {
  if (OnDeliveryThread()) {
    deliver();
    return true;
  }
  {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [this] { return !busy_; });
    busy_ = true;
  }
  bool started = true;
  try {
    std::thread thread([this, &deliver] {
      deliveringFor = this;
      deliver();
    });
    thread.join();
  } catch (const std::system_error&) {
    started = false;
  }
  {
    std::lock_guard guard(lock_);
    busy_ = false;
  }
  idle_.notify_all();
  return started;
}

void CallbackDelivery::WaitIdle() {
  if (OnDeliveryThread()) return;
  std::unique_lock guard(lock_);
  idle_.wait(guard, [this] { return !busy_; });
}

}  // namespace ferrowyn::win32::detail
