// Holding an exchange lock, with the per-thread record of which exchange lock the thread
// holds (at most one; the same one may be entered again).
#include "driver/transport/ExchangeLock.h"

#include <cassert>

namespace {
thread_local const ExchangeLock* tHeldExchangeLock = nullptr;
}  // namespace

ExchangeLockHold::ExchangeLockHold(ExchangeLock& lock) : lock_(lock), previous_(tHeldExchangeLock) {
  assert((previous_ == nullptr || previous_ == &lock) && "a thread never holds both exchange locks");
  EnterCriticalSection(&lock_.section_);
  tHeldExchangeLock = &lock_;
}

ExchangeLockHold::~ExchangeLockHold() {
  tHeldExchangeLock = previous_;
  LeaveCriticalSection(&lock_.section_);
}
