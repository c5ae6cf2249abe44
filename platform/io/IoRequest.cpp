// The I/O stand-in's request: system buffers, once-only completion, cancel hand-off.
#include "platform/io/IoRequest.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ferrowyn::io {
namespace {

// Copies the caller's input into buffers the request owns, then takes the request through
// cancellation and completion under one lock. Complete and Cancel each take their callback out of
// the request under the lock and call it after letting go, so the callback can use locking methods
// such as Status. Setting completing_ shuts out later cancellation, while done_ follows once the
// buffers are gone.
std::atomic<bool>& SharedLayout() {
  static std::atomic<bool> shared = [] {
    const char* value = std::getenv("FERROWYN_IO_SHARED_BUFFER");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return shared;
}

}  // namespace

bool SharedSystemBuffer() { return SharedLayout().load(); }
void SetSharedSystemBuffer(bool shared) { SharedLayout().store(shared); }

IoRequest::IoRequest(DWORD ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength,
                     CompletionRoutine completion)
    : code_(ioControlCode),
      inputLength_(input.size()),
      outputLength_(outputLength),
      completion_(std::move(completion)) {
  // Sharing needs both lengths above zero. With 4 input bytes and an output length of 10, one
  // 10-byte buffer holds the input in bytes 0 to 3 and the fill in 4 to 9.
  const bool shared = SharedSystemBuffer() && !input.empty() && outputLength > 0;
  if (shared) {
    const std::size_t length = std::max(input.size(), outputLength);
    output_ = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    std::memcpy(output_.get(), input.data(), input.size());
    std::memset(output_.get() + input.size(), kOutputFill, length - input.size());
    inputView_ = outputView_ = output_.get();
    return;
  }
  if (!input.empty()) {
    input_ = std::make_unique_for_overwrite<std::uint8_t[]>(input.size());
    std::memcpy(input_.get(), input.data(), input.size());
    inputView_ = input_.get();
  }
  if (outputLength > 0) {
    output_ = std::make_unique_for_overwrite<std::uint8_t[]>(outputLength);
    std::memset(output_.get(), kOutputFill, outputLength);
    outputView_ = output_.get();
  }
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
    // Set before the routine runs, so Status can already be final while Done is still false.
    status_ = status;
    information_ = information;
    cancelHandler_ = nullptr;
    completion.swap(completion_);
  }
  if (completion) completion(*this, status, information);
  // Destroys what the routine captured before a thread in WaitDone can wake.
  completion = nullptr;
  std::lock_guard guard(lock_);
  inputView_ = outputView_ = nullptr;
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
    // The swap leaves the member empty, so a repeated Cancel finds nothing to call. With no
    // handler installed yet, cancelRequested_ keeps the request for SetCancelHandler.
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
  // Reached when Cancel came first; called outside the lock so the handler may call Complete.
  handler();
}

}  // namespace ferrowyn::io
