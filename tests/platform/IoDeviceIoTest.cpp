// Client device I/O against a scripted device (an IoTarget of the test's own): buffered
// copy-in and copy-back, overlapped completion (also immediate) with its event and the
// OVERLAPPED fields, GetOverlappedResult, the synchronous wait, CancelIoEx, CloseHandle,
// and the status a client sees for each completion status.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <thread>

#include "platform/io/DeviceIo.h"
#include "platform/io/IoRequest.h"
#include "platform/win32/Win32.h"

namespace {

using ferrowyn::io::IoRequest;
using ferrowyn::io::IoTarget;

// Keeps what it is sent, or answers at once through `answer`.
class ScriptedDevice : public IoTarget {
 public:
  // When set, it runs inside Submit on the sender's thread and without the lock, so a request it
  // completes is finished before Submit returns. When empty, requests are queued for Take.
  std::function<void(const std::shared_ptr<IoRequest>&)> answer;

  void Submit(std::shared_ptr<IoRequest> request) override {
    if (answer) return answer(request);
    // Submit and Take may run on different threads, so the queue is touched only under this lock.
    std::lock_guard guard(lock_);
    kept_.push_back(std::move(request));
    changed_.notify_all();
  }
  // Hands out the oldest kept request, in the order of submission, and waits for one if the queue
  // is empty. After 20 seconds it gives null, so a lost request fails the test instead of hanging
  // it; callers must check the result.
  std::shared_ptr<IoRequest> Take() {
    std::unique_lock guard(lock_);
    // The predicate also covers a request that arrived before the wait began, and wakeups without
    // a request.
    if (!changed_.wait_for(guard, std::chrono::seconds(20), [&] { return !kept_.empty(); })) return nullptr;
    auto request = kept_.front();
    kept_.erase(kept_.begin());
    return request;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<IoRequest>> kept_;
};

// Gives each test a fresh device, a handle opened on it and an OVERLAPPED tied to a manual-reset
// event. Without an answer set on the device, requests stay pending until the test takes and
// completes them.
class IoDeviceIo : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_shared<ScriptedDevice>();
    file = ferrowyn::io::OpenTarget(device);
    event = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // starts signalled: the call must reset it
    overlapped.hEvent = event;
  }
  // Closes whatever handle `file` holds at the end, so a test that closes it early has to store a
  // new one there.
  void TearDown() override {
    CloseHandle(file);
    CloseHandle(event);
  }
  // A zero timeout only polls. The event is manual-reset, so looking at it does not consume the
  // signal and it can be checked repeatedly.
  bool Signalled() { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

  std::shared_ptr<ScriptedDevice> device;
  HANDLE file = nullptr;
  HANDLE event = nullptr;
  OVERLAPPED overlapped{};
};

// One completion as the device reports it, and how much of the caller's buffer it may change.
struct CopyCase {
  const char* name;
  NTSTATUS status;
  // The byte count the device claims; it may be larger than the output buffer.
  ULONG_PTR information;
  std::size_t copied;  // bytes of the caller's 8-byte buffer that change
};

// Found by googletest through the argument's namespace, so a failing row is printed by name
// instead of as raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class IoCopyBack : public IoDeviceIo, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(IoCopyBack, CopiesTheReportedBytesOnlyOnSuccess) {
  const CopyCase& c = GetParam();
  const std::uint8_t input[] = {1, 2, 3, 4};
  bool inputCopied = false;
  bool outputZeroed = false;
  device->answer = [&](const std::shared_ptr<IoRequest>& request) {
    // Equal bytes at a different address prove that the request owns a copy and does not point at
    // the caller's array.
    inputCopied = request->InputLength() == 4 && request->InputBuffer() != input &&
                  std::memcmp(request->InputBuffer(), input, 4) == 0;
    // Has to be looked at before the loop below fills the buffer. Only the first and last of the
    // eight bytes are sampled.
    outputZeroed = request->OutputLength() == 8 && request->OutputBuffer()[0] == 0 && request->OutputBuffer()[7] == 0;
    // Writes 0x10 to 0x17, while the caller's buffer is prefilled with 0xEE, so every output byte
    // shows whether it was copied back or left alone.
    for (int i = 0; i < 8; ++i) request->OutputBuffer()[i] = static_cast<std::uint8_t>(0x10 + i);
    request->Complete(c.status, c.information);
  };
  std::uint8_t output[8];
  std::memset(output, 0xEE, sizeof output);
  // A value that no row reports, so the call must overwrite it, on failure as well.
  DWORD bytes = 0xFFFF;
  const BOOL result =
      DeviceIoControl(file, 0x1234, const_cast<std::uint8_t*>(input), sizeof input, output, sizeof output, &bytes, nullptr);
  // NTSTATUS is signed and any value from zero up is success: 0x40000001 passes, while
  // STATUS_UNSUCCESSFUL has its top bit set and is negative.
  EXPECT_EQ(result != FALSE, c.status >= 0);
  // Never more than the caller's buffer holds, whatever the device reported.
  EXPECT_EQ(bytes, std::min<ULONG_PTR>(c.information, sizeof output));
  EXPECT_TRUE(inputCopied);
  EXPECT_TRUE(outputZeroed);
  // With 3 bytes reported, bytes 0 to 2 become 0x10, 0x11 and 0x12 and the other five stay 0xEE.
  // In the failing rows all eight stay 0xEE, although the byte count is still passed on.
  for (std::size_t i = 0; i < sizeof output; ++i)
    EXPECT_EQ(output[i], i < c.copied ? 0x10 + i : 0xEE) << "byte " << i;
}

// Both failing rows report a nonzero length on purpose: the status, not the length, decides
// whether anything is copied.
INSTANTIATE_TEST_SUITE_P(Rows, IoCopyBack,
                         ::testing::Values(CopyCase{"Shorter", STATUS_SUCCESS, 3, 3},
                                           CopyCase{"Exact", STATUS_SUCCESS, 8, 8},
                                           CopyCase{"LongerThanOutput", STATUS_SUCCESS, 12, 8},
                                           CopyCase{"InformationalSuccess", 0x40000001, 5, 5},
                                           CopyCase{"Failure", STATUS_UNSUCCESSFUL, 8, 0},
                                           CopyCase{"HresultFailure", E_INVALIDARG, 4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IoDeviceIo, InputIsCopiedWhenSent) {
  std::uint8_t input[] = {9, 9};
  // No answer is set, so the request is still pending when this returns, which is what makes
  // changing the input afterwards meaningful.
  DeviceIoControl(file, 1, input, sizeof input, nullptr, 0, nullptr, &overlapped);
  input[0] = 0;  // the caller may reuse its buffer at once
  auto request = device->Take();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->InputBuffer()[0], 9);
  request->Complete(STATUS_SUCCESS, 0);
}

TEST_F(IoDeviceIo, ImmediateCompletionReturnsTrueAndSignalsTheEvent) {
  // Completes inside Submit, so the overlapped call already knows the outcome and returns it
  // directly instead of reporting a pending request.
  device->answer = [](const std::shared_ptr<IoRequest>& request) { request->Complete(STATUS_SUCCESS, 2); };
  std::uint8_t output[4] = {};
  DWORD bytes = 0;
  EXPECT_TRUE(DeviceIoControl(file, 1, nullptr, 0, output, sizeof output, &bytes, &overlapped));
  EXPECT_EQ(bytes, 2u);
  EXPECT_TRUE(Signalled());
  // Internal carries the completion status and InternalHigh the number of bytes transferred.
  EXPECT_EQ(overlapped.Internal, 0u);
  EXPECT_EQ(overlapped.InternalHigh, 2u);

  device->answer = [](const std::shared_ptr<IoRequest>& request) { request->Complete(STATUS_CANCELLED, 0); };
  // The first completion left the event signalled; clearing it makes sure the check below sees the
  // second one.
  ResetEvent(event);
  EXPECT_FALSE(DeviceIoControl(file, 1, nullptr, 0, output, sizeof output, &bytes, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);  // the completion's error, not ERROR_IO_PENDING
  EXPECT_TRUE(Signalled());
}

TEST_F(IoDeviceIo, PendingRequestCompletesLater) {
  std::uint8_t output[4] = {};
  DWORD bytes = 7;
  EXPECT_FALSE(DeviceIoControl(file, 1, nullptr, 0, output, sizeof output, &bytes, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_FALSE(Signalled());  // reset at the start
  EXPECT_EQ(static_cast<NTSTATUS>(overlapped.Internal), STATUS_PENDING);
  // With the wait flag FALSE this only asks for the state, so a pending request gives
  // ERROR_IO_INCOMPLETE instead of blocking.
  EXPECT_FALSE(GetOverlappedResult(file, &overlapped, &bytes, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

  auto request = device->Take();
  ASSERT_TRUE(request);
  // Completes from another thread while this one waits in GetOverlappedResult. The completion may
  // come before or after that wait starts, and the result has to be the same.
  std::thread completer([&] {
    // Must be written before Complete, which is the point where the output goes back to the
    // caller.
    request->OutputBuffer()[0] = 0xAB;
    request->Complete(STATUS_SUCCESS, 1);
  });
  EXPECT_TRUE(GetOverlappedResult(file, &overlapped, &bytes, TRUE));
  completer.join();
  EXPECT_EQ(bytes, 1u);
  EXPECT_EQ(output[0], 0xAB);
  EXPECT_TRUE(Signalled());
}

TEST_F(IoDeviceIo, SynchronousCallWaitsForTheCompletion) {
  // Without an OVERLAPPED the call below blocks this thread, so the completion has to come from
  // another one. Take lets that thread start first and wait for the request to arrive.
  std::thread completer([&] {
    auto request = device->Take();
    if (!request) return;
    request->OutputBuffer()[1] = 0x42;
    request->Complete(STATUS_SUCCESS, 2);
  });
  std::uint8_t output[2] = {};
  DWORD bytes = 0;
  EXPECT_TRUE(DeviceIoControl(file, 1, nullptr, 0, output, sizeof output, &bytes, nullptr));
  completer.join();
  EXPECT_EQ(bytes, 2u);
  EXPECT_EQ(output[1], 0x42);
}

TEST_F(IoDeviceIo, CancelIoExReachesOneOrEveryOutstandingRequest) {
  OVERLAPPED first{};
  OVERLAPPED second{};
  // Each request needs its own OVERLAPPED, because its address is how CancelIoEx picks out a
  // single request.
  DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, nullptr, &first);
  DeviceIoControl(file, 2, nullptr, 0, nullptr, 0, nullptr, &second);
  // Take returns requests in the order sent, so r1 belongs to `first` and r2 to `second`.
  auto r1 = device->Take();
  auto r2 = device->Take();
  ASSERT_TRUE(r1 && r2);
  int cancels = 0;
  // The handlers add 1 and 10, so the sum shows which of them ran and how often.
  r1->SetCancelHandler([&] { ++cancels; });
  r2->SetCancelHandler([&] { cancels += 10; });

  EXPECT_TRUE(CancelIoEx(file, &second));
  EXPECT_EQ(cancels, 10);
  EXPECT_TRUE(CancelIoEx(file, nullptr));  // both are still outstanding; the second was only asked
  // 10 + 1: the first handler has now run, and the second did not run again although its request
  // was included. A repeated call would have given 21.
  EXPECT_EQ(cancels, 11);
  // Cancelling only asks. The requests stay outstanding until the device completes them, with any
  // status it likes, and only then does CancelIoEx find nothing.
  r1->Complete(STATUS_CANCELLED, 0);
  r2->Complete(STATUS_SUCCESS, 0);
  EXPECT_FALSE(CancelIoEx(file, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  EXPECT_FALSE(CancelIoEx(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // A handler installed on a request cancelled before it is called at once.
  DeviceIoControl(file, 3, nullptr, 0, nullptr, 0, nullptr, &first);
  auto r3 = device->Take();
  // No handler is installed yet, so the request has to remember that it was cancelled.
  ASSERT_TRUE(CancelIoEx(file, &first));
  bool called = false;
  r3->SetCancelHandler([&] { called = true; });
  EXPECT_TRUE(called);
  // `first` lives on this stack frame, so its request has to be finished before the test returns.
  r3->Complete(STATUS_CANCELLED, 0);
}

TEST_F(IoDeviceIo, ClosingTheHandleCancelsAndAGoneDeviceFailsAtOnce) {
  DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, nullptr, &overlapped);
  auto request = device->Take();
  ASSERT_TRUE(request);
  bool cancelled = false;
  request->SetCancelHandler([&] { cancelled = true; });
  // Closing runs the cancel handler before it returns, but the device still owes the completion,
  // which then signals the event even though the handle is gone.
  CloseHandle(file);
  EXPECT_TRUE(cancelled);
  request->Complete(STATUS_CANCELLED, 0);
  EXPECT_TRUE(Signalled());

  // Replaces the closed handle, which also gives TearDown a valid one to close.
  file = ferrowyn::io::OpenTarget(device);
  // This was the last owning reference; an open handle does not keep its device alive.
  device.reset();  // the device is gone; the handle stays
  DWORD bytes = 5;
  EXPECT_FALSE(DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, &bytes, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVICE);
  // The event ends up signalled on this road too, so a client waiting on it does not hang.
  EXPECT_TRUE(Signalled());
  EXPECT_FALSE(DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVICE);
}

// A completion status from the driver's side and the Win32 error the client must read for it.
struct ConversionCase {
  NTSTATUS status;
  DWORD error;
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
  *os << std::hex << "0x" << static_cast<std::uint32_t>(c.status) << std::dec << " -> " << c.error;
}

class IoStatusConversion : public IoDeviceIo, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(IoStatusConversion, ClientSeesTheWin32Error) {
  // Checks each row three ways: the conversion function alone, a synchronous call, and an
  // overlapped call followed by GetOverlappedResult. All must agree.
  const ConversionCase& c = GetParam();
  EXPECT_EQ(ferrowyn::io::Win32ErrorFromCompletion(c.status), c.error);
  device->answer = [&](const std::shared_ptr<IoRequest>& request) { request->Complete(c.status, 0); };
  // A marker that no row expects, so the error read after a failure must have been set by the
  // call.
  SetLastError(12345);
  const BOOL result = DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(result != FALSE, c.error == ERROR_SUCCESS);
  if (!result) EXPECT_EQ(GetLastError(), c.error);
  // The same through an OVERLAPPED.
  EXPECT_EQ(DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, nullptr, &overlapped), result);
  DWORD bytes = 0;
  // The request was completed inside Submit, so the wait ends at once; the stored status has to
  // convert to the same error again.
  EXPECT_EQ(GetOverlappedResult(file, &overlapped, &bytes, TRUE), result);
  if (!result) EXPECT_EQ(GetLastError(), c.error);
}

// Statuses from zero up are success, whatever their value. An HRESULT of the form 0x8007xxxx gives
// its low 16 bits, so 0x800710DF becomes 0x10DF = 4319, and E_INVALIDARG becomes 87. Listed
// NTSTATUS values have their own errors, and the rest fall back to 317. That includes 0x80070000,
// whose low bits are zero: it must not turn a failure into ERROR_SUCCESS.
INSTANTIATE_TEST_SUITE_P(
    Table, IoStatusConversion,
    ::testing::Values(ConversionCase{STATUS_SUCCESS, ERROR_SUCCESS}, ConversionCase{0x00000001, ERROR_SUCCESS},
                      ConversionCase{0x40000000, ERROR_SUCCESS}, ConversionCase{STATUS_CANCELLED, 995},
                      ConversionCase{FERROWYN_HR(0x800710DF), 4319}, ConversionCase{E_INVALIDARG, 87},
                      ConversionCase{FERROWYN_HR(0x80070001), 1}, ConversionCase{STATUS_UNSUCCESSFUL, 31},
                      ConversionCase{STATUS_DATA_ERROR, 23}, ConversionCase{STATUS_INVALID_PARAMETER, 87},
                      ConversionCase{STATUS_NOT_SUPPORTED, 50}, ConversionCase{STATUS_NO_SUCH_DEVICE, 433},
                      ConversionCase{STATUS_IO_TIMEOUT, 121}, ConversionCase{STATUS_INVALID_DEVICE_REQUEST, 350},
                      ConversionCase{STATUS_INSUFFICIENT_RESOURCES, 1450},
                      ConversionCase{STATUS_INVALID_BUFFER_SIZE, 1784},
                      ConversionCase{STATUS_MEMORY_NOT_ALLOCATED, 487},
                      ConversionCase{STATUS_REQUEST_NOT_ACCEPTED, 71}, ConversionCase{STATUS_INFO_LENGTH_MISMATCH, 24},
                      ConversionCase{WINBIO_E_DATA_COLLECTION_IN_PROGRESS, 317},
                      ConversionCase{FERROWYN_NT(0xE1620000), 317}, ConversionCase{STATUS_INVALID_HANDLE, 317},
                      ConversionCase{STATUS_DEVICE_NOT_CONNECTED, 317}, ConversionCase{FERROWYN_HR(0x80070000), 317},
                      ConversionCase{FERROWYN_NT(0x80000005), 317}));

// A device that reports more bytes than the caller's buffer holds: the caller is told
// only what it got, on both the synchronous and the overlapped road.
TEST_F(IoDeviceIo, BytesReturnedNeverExceedTheCallersBuffer) {
  // Claims 64 bytes for a buffer of 8, so both calls below have to report 8.
  device->answer = [](const std::shared_ptr<IoRequest>& request) { request->Complete(STATUS_SUCCESS, 64); };
  std::uint8_t out[8] = {};
  DWORD bytes = 0;
  ASSERT_TRUE(DeviceIoControl(file, 1, nullptr, 0, out, sizeof out, &bytes, nullptr));
  EXPECT_EQ(bytes, sizeof out);
  // Cleared so that the second check cannot pass on the count left by the first call.
  bytes = 0;
  DeviceIoControl(file, 1, nullptr, 0, out, sizeof out, nullptr, &overlapped);
  ASSERT_TRUE(GetOverlappedResult(file, &overlapped, &bytes, TRUE));
  EXPECT_EQ(bytes, sizeof out);
}

}  // namespace
