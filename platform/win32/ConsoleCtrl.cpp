// The console control handler list and the delivery of a control event to it.
//
// Each entry gets a number of its own, so a handler added twice is two entries and a
// delivery can tell whether the entry it is about to call was removed meanwhile (by a
// handler, on the delivering thread; other threads wait for the delivery to end).
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/base/Faults.h"
#include "platform/win32/SystemInternals.h"
#include "platform/win32/Win32.h"

namespace {

struct Entry {
  std::uint64_t number;
  PHANDLER_ROUTINE routine;
};

struct HandlerList {
  std::mutex lock;
  std::vector<Entry> entries;  // oldest first
  std::uint64_t nextNumber = 1;
  ferrowyn::win32::detail::CallbackDelivery delivery;
};

HandlerList& Handlers() {
  static HandlerList* list = new HandlerList;
  return *list;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handlerRoutine, BOOL add) {
  if (auto fault = ferrowyn::faults::Fail("SetConsoleCtrlHandler")) {
    SetLastError(static_cast<DWORD>(*fault));
    return FALSE;
  }
  if (!handlerRoutine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HandlerList& list = Handlers();
  if (add) {
    std::lock_guard guard(list.lock);
    list.entries.push_back({list.nextNumber++, handlerRoutine});
    return TRUE;
  }
  {
    std::lock_guard guard(list.lock);
    auto newest = std::find_if(list.entries.rbegin(), list.entries.rend(),
                               [handlerRoutine](const Entry& entry) { return entry.routine == handlerRoutine; });
    if (newest == list.entries.rend()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    list.entries.erase(std::next(newest).base());
  }
  list.delivery.WaitIdle();
  return TRUE;
}

namespace ferrowyn::win32 {

std::size_t ConsoleCtrlHandlerCount() {
  std::lock_guard guard(Handlers().lock);
  return Handlers().entries.size();
}

ConsoleCtrlOutcome RaiseConsoleCtrl(DWORD ctrlType) {
  HandlerList& list = Handlers();
  std::vector<std::uint64_t> newestFirst;
  {
    std::lock_guard guard(list.lock);
    for (auto entry = list.entries.rbegin(); entry != list.entries.rend(); ++entry)
      newestFirst.push_back(entry->number);
  }
  ConsoleCtrlOutcome outcome;
  list.delivery.Deliver([&] {
    for (std::uint64_t number : newestFirst) {
      PHANDLER_ROUTINE routine = nullptr;
      {
        std::lock_guard guard(list.lock);
        auto found = std::find_if(list.entries.begin(), list.entries.end(),
                                  [number](const Entry& entry) { return entry.number == number; });
        if (found == list.entries.end()) continue;
        routine = found->routine;
      }
      ++outcome.handlersCalled;
      if (routine(ctrlType)) {
        outcome.handledBy = routine;
        return;
      }
    }
  });
  return outcome;
}

namespace detail {

void DropConsoleCtrlHandlers() {
  HandlerList& list = Handlers();
  {
    std::lock_guard guard(list.lock);
    list.entries.clear();
  }
  list.delivery.WaitIdle();
}

}  // namespace detail

}  // namespace ferrowyn::win32
