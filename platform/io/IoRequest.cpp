// The I/O stand-in's request: system buffers, once-only completion, cancel hand-off.
#include "platform/io/IoRequest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ferrowyn::io {

// Carries one control request from issue to completion, with system buffers of its own. Complete
// first records the result and sets completing_ under lock_, then runs the completion routine
// unlocked, and only then frees the buffers, sets done_ and wakes waiters. Cancel and
// SetCancelHandler use the same lock, so a handler is run by whichever of the two comes second,
// and neither does anything once completing_ is set.
IoRequest::IoRequest(DWORD ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength,
                     CompletionRoutine completion)
    : code_(ioControlCode),
      inputLength_(input.size()),
      outputLength_(outputLength),
      completion_(std::move(completion)) {
  if (!input.empty()) {
    input_ = std::make_unique<std::uint8_t[]>(input.size());
    std::memcpy(input_.get(), input.data(), input.size());
  }
  if (outputLength > 0) output_ = std::make_unique<std::uint8_t[]>(outputLength);  // zeroed
}

void IoRequest::Complete(NTSTATUS status, ULONG_PTR information) {
  CompletionRoutine completion;
  {
    std::lock_guard guard(lock_);
    if (completing_ || status == STATUS_PENDING) {
      std::fprintf(stderr, "io: request 0x%08X %s\n", code_,
                   completing_ ? "completed twice" : "completed with STATUS_PENDING");
      std::abort();
    }
    completing_ = true;
    status_ = status;
    information_ = information;
    cancelHandler_ = nullptr;
    // Moved out so that it runs without lock_: the routine may call Status or other locking
    // methods of this request.
    completion.swap(completion_);
  }
  if (completion) completion(*this, status, information);
  // Releases what the routine captured, such as the file and event references, before done_ lets a
  // waiter go on.
  completion = nullptr;
  std::lock_guard guard(lock_);
  input_.reset();
  output_.reset();
  done_ = true;
  doneChanged_.notify_all();
}

bool IoRequest::Done() {
  std::lock_guard guard(lock_);
  return done_;
}

void IoRequest::WaitDone() {
  std::unique_lock guard(lock_);
  doneChanged_.wait(guard, [this] { return done_; });
}

// The final status is readable from the moment completion starts, before Done turns true.
NTSTATUS IoRequest::Status() {
  std::lock_guard guard(lock_);
  return status_;
}

ULONG_PTR IoRequest::Information() {
  std::lock_guard guard(lock_);
  return information_;
}

void IoRequest::Cancel() {
  std::function<void()> handler;
  {
    std::lock_guard guard(lock_);
    if (completing_) return;
    cancelRequested_ = true;
    // Taking the handler out makes a second Cancel find none. It is called after the lock is
    // released because it may call Complete, which takes lock_ again.
    handler.swap(cancelHandler_);
  }
  if (handler) handler();
}

bool IoRequest::CancelRequested() {
  std::lock_guard guard(lock_);
  return cancelRequested_;
}

void IoRequest::SetCancelHandler(std::function<void()> handler) {
  {
    std::lock_guard guard(lock_);
    if (completing_) return;
    if (!cancelRequested_) {
      cancelHandler_ = std::move(handler);
      return;
    }
  }
  // Reached only when Cancel came first and found no handler to run.
  handler();
}

}  // namespace ferrowyn::io
