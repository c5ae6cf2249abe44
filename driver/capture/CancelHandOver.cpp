// The meeting place of the capture's cancel routine and the driver's paths (see
// CancelHandOver.h).
#include "driver/capture/CancelHandOver.h"

CancelHandOver::Entry* CancelHandOver::Find(WDFREQUEST request) {
  for (Entry& entry : entries_)
    if (entry.kind != Kind::Free && entry.request == request) return &entry;
  return nullptr;
}

CancelHandOver::Entry* CancelHandOver::FreeEntry() {
  for (Entry& entry : entries_)
    if (entry.kind == Kind::Free) return &entry;
  return nullptr;
}

CancelHandOver::Arrival CancelHandOver::Arrive(WDFREQUEST request, NTSTATUS& completion) {
  const std::lock_guard guard(lock_);
  if (Entry* noted = Find(request); noted != nullptr && noted->kind == Kind::Noted) {
    completion = noted->completion;
    *noted = Entry{};
    return Arrival::Noted;
  }
  Entry* entry = FreeEntry();
  if (entry == nullptr) return Arrival::Full;
  *entry = Entry{request, Kind::Arrived, STATUS_CANCELLED};
  return Arrival::Registered;
}

CancelHandOver::Withdrawal CancelHandOver::Withdraw(WDFREQUEST request, NTSTATUS& completion) {
  const std::lock_guard guard(lock_);
  Entry* entry = Find(request);
  if (entry == nullptr) return Withdrawal::Mine;  // an arrival that found no free entry
  const Kind kind = entry->kind;
  completion = entry->completion;
  *entry = Entry{};
  if (kind == Kind::Noted) return Withdrawal::Noted;
  return kind == Kind::Completed ? Withdrawal::CompletedElsewhere : Withdrawal::Mine;
}

bool CancelHandOver::Settle(WDFREQUEST request, NTSTATUS completion) {
  const std::lock_guard guard(lock_);
  Entry* entry = Find(request);
  if (entry != nullptr && entry->kind == Kind::Arrived) {
    entry->kind = Kind::Completed;
    return true;
  }
  if (entry == nullptr) entry = FreeEntry();
  // No free entry: the routine then ends the capture itself and finds it already ended.
  if (entry != nullptr) *entry = Entry{request, Kind::Noted, completion};
  return false;
}

bool CancelHandOver::Arrived(WDFREQUEST request) {
  const std::lock_guard guard(lock_);
  const Entry* entry = Find(request);
  return entry != nullptr && entry->kind == Kind::Arrived;
}

bool CancelHandOver::Empty() {
  const std::lock_guard guard(lock_);
  for (const Entry& entry : entries_)
    if (entry.kind != Kind::Free) return false;
  return true;
}
