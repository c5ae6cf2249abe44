// One control request as the I/O stand-in carries it to a device (the counterpart of an
// I/O request packet), and the device side that takes it (IoTarget).
//
// The request owns the system buffers of a buffered request: a copy of the caller's input
// and an output buffer that is not zeroed for the device (it arrives filled with
// kOutputFill). With the shared layout (SetSharedSystemBuffer, or FERROWYN_IO_SHARED_BUFFER=1
// in the environment) input and output are one buffer of the larger length with the input
// at its start, as buffered I/O may hand them; a device must then read its input before it
// writes its output, and write every byte it reports. Whoever took the request (the framework, or a
// scripted device in a test) completes it exactly once; completion runs the issuer's
// completion routine (which copies the output back and signals the caller) and then frees
// the system buffers, so nothing can use them afterwards.
//
// Cancellation is asked by the issuer (CancelIoEx, a closed handle) and decided by the
// owner: the owner installs one cancel handler, which is called once, on the cancelling
// thread, or at once when it is installed on a request that is already cancelled.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"

namespace ferrowyn::io {

// What the output buffer holds where neither the input nor the device wrote.
inline constexpr std::uint8_t kOutputFill = 0xD7;

// The layout of the system buffers of requests created from now on.
bool SharedSystemBuffer();
void SetSharedSystemBuffer(bool shared);

class IoRequest {
 public:
  // Called once with the final status and information, while the system buffers still exist.
  using CompletionRoutine = std::function<void(IoRequest& request, NTSTATUS status, ULONG_PTR information)>;

  IoRequest(DWORD ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength,
            CompletionRoutine completion);
  IoRequest(const IoRequest&) = delete;
  IoRequest& operator=(const IoRequest&) = delete;

  DWORD IoControlCode() const { return code_; }
  std::size_t InputLength() const { return inputLength_; }
  std::size_t OutputLength() const { return outputLength_; }
  // The system buffers; null for a length of 0 and after completion. With the shared
  // layout both name the same memory.
  std::uint8_t* InputBuffer() { return inputView_; }
  std::uint8_t* OutputBuffer() { return outputView_; }

  // Completes the request; a second completion, or one with STATUS_PENDING, stops the process.
  void Complete(NTSTATUS status, ULONG_PTR information);
  // True once the completion routine has run.
  bool Done();
  void WaitDone();
  NTSTATUS Status();
  ULONG_PTR Information();

  // The issuer asks for cancellation; the owner's handler decides what happens.
  void Cancel();
  bool CancelRequested();
  void SetCancelHandler(std::function<void()> handler);

 private:
  const DWORD code_;
  const std::size_t inputLength_;
  const std::size_t outputLength_;
  std::unique_ptr<std::uint8_t[]> input_;
  std::unique_ptr<std::uint8_t[]> output_;  // the one buffer of the shared layout
  std::uint8_t* inputView_ = nullptr;
  std::uint8_t* outputView_ = nullptr;
  CompletionRoutine completion_;

  std::mutex lock_;
  std::condition_variable doneChanged_;
  bool completing_ = false;
  bool done_ = false;
  bool cancelRequested_ = false;
  NTSTATUS status_ = STATUS_PENDING;
  ULONG_PTR information_ = 0;
  std::function<void()> cancelHandler_;
};

// A device as the I/O stand-in sees it: takes requests and completes each one, now or later.
class IoTarget {
 public:
  virtual ~IoTarget() = default;
  virtual void Submit(std::shared_ptr<IoRequest> request) = 0;
};

// A handle on a target of the caller's own (a scripted device in a test), opened for
// overlapped I/O unless told otherwise. The handle holds the target weakly: once the target
// is gone, requests fail as for a removed device.
HANDLE OpenTarget(std::shared_ptr<IoTarget> target, bool overlappedIo = true);

// The status with which requests fail that reach no device (removed, or never there).
constexpr NTSTATUS kDeviceGoneStatus = STATUS_NO_SUCH_DEVICE;

}  // namespace ferrowyn::io
