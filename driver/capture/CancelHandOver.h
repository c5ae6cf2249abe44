// Where the cancel routine of the held capture request and the driver's own paths meet.
//
// The framework may call the cancel routine while a driver path holding DeviceLock has the
// capture in hand: the poll finds the request cancelled when it unmarks it, and a path that
// marks the request meets the routine inside the mark, on its own thread. That path ends
// the capture at once, under the lock it holds (so a capture waiting for the lock is taken
// as the new one, and the device's abort goes out before the next start), but only the
// routine may decide when the request is completed. The two meet here, under a lock of its
// own, whichever comes first:
// - the driver path first: it leaves a note with the completion status, and the routine
//   completes the request when it comes, without waiting for DeviceLock, which the next
//   capture's poll may hold for a whole capture;
// - the routine first: it registers its arrival and then waits for D0 and DeviceLock to end
//   the capture itself, unless a driver path finds the arrival meanwhile, ends the capture
//   and completes the request on its own thread (the routine then only withdraws).
// At most one capture request is held at a time, so few entries ever coexist.
#pragma once

#include <array>
#include <mutex>

#include "platform/wdf/Wdf.h"

class CancelHandOver {
 public:
  // The routine's side. On its arrival: the note a driver path left (taken out, with its
  // completion), or the arrival registered, or no entry free (the routine then ends the
  // capture itself, and finds a note or the capture already ended).
  enum class Arrival { Noted, Registered, Full };
  Arrival Arrive(WDFREQUEST request, NTSTATUS& completion);
  // After the routine took DeviceLock: whether it still owns the request, or a driver path
  // completed it meanwhile, or (arrival not registered) left a note with its completion.
  enum class Withdrawal { Mine, CompletedElsewhere, Noted };
  Withdrawal Withdraw(WDFREQUEST request, NTSTATUS& completion);

  // The driver's side, with DeviceLock held and the capture already ended: true when the
  // routine has arrived, and the caller completes the request now; otherwise a note is left
  // for the routine (false).
  bool Settle(WDFREQUEST request, NTSTATUS completion);
  // Whether the routine arrived for this request (it ran inside a mark, or waits).
  bool Arrived(WDFREQUEST request);
  // No note and no routine still to come.
  bool Empty();

 private:
  enum class Kind { Free, Noted, Arrived, Completed };
  struct Entry {
    WDFREQUEST request = nullptr;
    Kind kind = Kind::Free;
    NTSTATUS completion = STATUS_CANCELLED;
  };
  static constexpr std::size_t kEntries = 8;

  Entry* Find(WDFREQUEST request);
  Entry* FreeEntry();

  std::mutex lock_;
  std::array<Entry, kEntries> entries_ = {};
};
