// Client device I/O against a scripted device (an IoTarget of the test's own): buffered
// copy-in and copy-back with the system buffers' layouts, overlapped completion (at once
// and later) with its event and the OVERLAPPED fields, GetOverlappedResult, synchronous
// calls and handles, their misuse, CancelIoEx, CloseHandle, and the Win32 error a client
// sees for each completion status.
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

class IoDeviceIo : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_shared<ScriptedDevice>();
    file = ferrowyn::io::OpenTarget(device);
    event = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // starts signalled: the call must reset it
    overlapped.hEvent = event;
  }
  void TearDown() override {
    CloseHandle(file);
    CloseHandle(event);
  }
  bool Signalled() { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }
  // Completes the next request the device gets from another thread, with `value` at output
  // byte `index`.
  std::thread CompleteFromAnotherThread(std::size_t index, std::uint8_t value, ULONG_PTR information) {
    return std::thread([this, index, value, information] {
      auto request = device->Take();
      if (!request) return;
      request->OutputBuffer()[index] = value;
      request->Complete(STATUS_SUCCESS, information);
    });
  }

  std::shared_ptr<ScriptedDevice> device;
  HANDLE file = nullptr;
  HANDLE event = nullptr;
  OVERLAPPED overlapped{};
};

struct CopyCase {
  const char* name;
  NTSTATUS status;
  ULONG_PTR information;
  std::size_t copied;  // bytes of the caller's 8-byte buffer that change
  DWORD error;         // GetLastError when the call fails
};

// Found by googletest through the argument's namespace, so a failing row is printed by name
// instead of as raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class IoCopyBack : public IoDeviceIo, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(IoCopyBack, CopiesTheReportedBytesUnlessTheStatusIsAnError) {
  const CopyCase& c = GetParam();
  const std::uint8_t input[] = {1, 2, 3, 4};
  bool inputCopied = false;
  bool outputFilled = false;
  device->answer = [&](const std::shared_ptr<IoRequest>& request) {
    inputCopied = request->InputLength() == 4 && request->InputBuffer() != input &&
                  std::memcmp(request->InputBuffer(), input, 4) == 0;
    outputFilled = request->OutputLength() == 8 &&
                   std::all_of(request->OutputBuffer(), request->OutputBuffer() + 8,
                               [](std::uint8_t b) { return b == ferrowyn::io::kOutputFill; });
    for (int i = 0; i < 8; ++i) request->OutputBuffer()[i] = static_cast<std::uint8_t>(0x10 + i);
    request->Complete(c.status, c.information);
  };
  std::uint8_t output[8];
  std::memset(output, 0xEE, sizeof output);
  DWORD bytes = 0xFFFF;
  SetLastError(12345);
  const BOOL result =
      DeviceIoControl(file, 0x1234, const_cast<std::uint8_t*>(input), sizeof input, output, sizeof output, &bytes, nullptr);
  EXPECT_EQ(result != FALSE, NT_SUCCESS(c.status));
  EXPECT_EQ(GetLastError(), result ? 12345u : c.error);
  // Never more than the caller's buffer holds, whatever the device reported.
  EXPECT_EQ(bytes, c.copied);
  EXPECT_TRUE(inputCopied);
  EXPECT_TRUE(outputFilled);  // not zeroed for the device
  for (std::size_t i = 0; i < sizeof output; ++i)
    EXPECT_EQ(output[i], i < c.copied ? 0x10 + i : 0xEE) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Rows, IoCopyBack,
                         ::testing::Values(CopyCase{"Shorter", STATUS_SUCCESS, 3, 3, 0},
                                           CopyCase{"Exact", STATUS_SUCCESS, 8, 8, 0},
                                           CopyCase{"LongerThanOutput", STATUS_SUCCESS, 12, 8, 0},
                                           CopyCase{"InformationalSuccess", 0x40000001, 5, 5, 0},
                                           CopyCase{"WarningCopiesAndFails", STATUS_BUFFER_OVERFLOW, 5, 5, 234},
                                           // Severity 2 as an NTSTATUS: a warning to the I/O manager.
                                           CopyCase{"HresultFailure", E_INVALIDARG, 4, 4, 87},
                                           CopyCase{"Failure", STATUS_UNSUCCESSFUL, 8, 0, 31}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the shared layout the device gets one buffer of the larger length, the input at its
// start and the fill after it; a request with only one direction keeps its own buffer.
TEST_F(IoDeviceIo, SharedLayoutPutsTheInputAtTheOutputsStart) {
  struct Layout {
    std::size_t inputLength, outputLength;
  };
  ferrowyn::io::SetSharedSystemBuffer(true);
  for (const Layout layout : {Layout{4, 8}, Layout{8, 4}, Layout{0, 4}, Layout{4, 0}}) {
    SCOPED_TRACE(testing::Message() << layout.inputLength << " in, " << layout.outputLength << " out");
    std::vector<std::uint8_t> input(layout.inputLength);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i + 1);
    std::vector<std::uint8_t> seen;
    bool same = false;
    device->answer = [&](const std::shared_ptr<IoRequest>& request) {
      same = request->InputBuffer() != nullptr && request->InputBuffer() == request->OutputBuffer();
      if (request->OutputBuffer() != nullptr) seen.assign(request->OutputBuffer(), request->OutputBuffer() + request->OutputLength());
      request->Complete(STATUS_SUCCESS, 0);
    };
    std::vector<std::uint8_t> output(layout.outputLength);
    DWORD bytes = 0;
    ASSERT_TRUE(DeviceIoControl(file, 1, input.empty() ? nullptr : input.data(), static_cast<DWORD>(input.size()),
                                output.empty() ? nullptr : output.data(), static_cast<DWORD>(output.size()), &bytes,
                                nullptr));
    EXPECT_EQ(same, layout.inputLength > 0 && layout.outputLength > 0);
    std::vector<std::uint8_t> expected(layout.outputLength, ferrowyn::io::kOutputFill);
    if (same) std::copy_n(input.begin(), std::min(input.size(), expected.size()), expected.begin());
    EXPECT_EQ(seen, expected);
  }
  ferrowyn::io::SetSharedSystemBuffer(false);
}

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

// A request the device completes before the call returns: a success or a warning fills
// the OVERLAPPED and signals its event; an error leaves both as they were.
TEST_F(IoDeviceIo, CompletionAtOnce) {
  struct AtOnce {
    NTSTATUS status;
    BOOL result;
    DWORD error;
    bool reported;  // the OVERLAPPED filled and the event signalled
  };
  for (const AtOnce c : {AtOnce{STATUS_SUCCESS, TRUE, 0, true}, AtOnce{STATUS_BUFFER_OVERFLOW, FALSE, 234, true},
                         AtOnce{STATUS_CANCELLED, FALSE, 995, false}, AtOnce{STATUS_INVALID_DEVICE_STATE, FALSE, 22, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<std::uint32_t>(c.status));
    device->answer = [&](const std::shared_ptr<IoRequest>& request) {
      request->OutputBuffer()[0] = 0x77;
      request->Complete(c.status, 2);
    };
    std::uint8_t output[4] = {};
    DWORD bytes = 9;
    SetEvent(event);  // the call resets it
    overlapped.Internal = 0x1234;
    overlapped.InternalHigh = 0x5678;
    SetLastError(12345);
    EXPECT_EQ(DeviceIoControl(file, 1, nullptr, 0, output, sizeof output, &bytes, &overlapped), c.result);
    EXPECT_EQ(GetLastError(), c.result ? 12345u : c.error);  // the completion's error, never ERROR_IO_PENDING
    EXPECT_EQ(Signalled(), c.reported);
    EXPECT_EQ(overlapped.Internal, c.reported ? static_cast<std::uint32_t>(c.status) : 0x1234u);
    EXPECT_EQ(overlapped.InternalHigh, c.reported ? 2u : 0x5678u);
    EXPECT_EQ(bytes, c.reported ? 2u : 0u);
    EXPECT_EQ(output[0], c.reported ? 0x77 : 0);
  }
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

// A warning completed later: the output comes back, the call reports the error, and the
// OVERLAPPED holds the 32-bit status as it is.
TEST_F(IoDeviceIo, PendingWarningCopiesTheOutputAndFails) {
  std::uint8_t output[4] = {};
  EXPECT_FALSE(DeviceIoControl(file, 1, nullptr, 0, output, sizeof output, nullptr, &overlapped));
  auto request = device->Take();
  ASSERT_TRUE(request);
  request->OutputBuffer()[0] = 0xAB;
  request->OutputBuffer()[1] = 0xCD;
  request->Complete(STATUS_BUFFER_OVERFLOW, 2);
  EXPECT_EQ(overlapped.Internal, 0x80000005u);
  DWORD bytes = 0;
  EXPECT_FALSE(GetOverlappedResult(file, &overlapped, &bytes, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(bytes, 2u);
  EXPECT_EQ(output[1], 0xCD);
}

TEST_F(IoDeviceIo, SynchronousCallWaitsForTheCompletion) {
  std::thread completer = CompleteFromAnotherThread(1, 0x42, 2);
  std::uint8_t output[2] = {};
  DWORD bytes = 0;
  EXPECT_TRUE(DeviceIoControl(file, 1, nullptr, 0, output, sizeof output, &bytes, nullptr));
  completer.join();
  EXPECT_EQ(bytes, 2u);
  EXPECT_EQ(output[1], 0x42);
}

// On a handle opened without FILE_FLAG_OVERLAPPED the call waits, and the OVERLAPPED it
// carries is filled and signalled by the time it returns.
TEST_F(IoDeviceIo, OverlappedCallOnASynchronousHandleWaits) {
  HANDLE synchronous = ferrowyn::io::OpenTarget(device, false);
  std::thread completer = CompleteFromAnotherThread(0, 0x42, 1);
  std::uint8_t output[2] = {};
  DWORD bytes = 0;
  EXPECT_TRUE(DeviceIoControl(synchronous, 1, nullptr, 0, output, sizeof output, &bytes, &overlapped));
  completer.join();
  EXPECT_EQ(bytes, 1u);
  EXPECT_EQ(output[0], 0x42);
  EXPECT_EQ(overlapped.Internal, 0u);
  EXPECT_EQ(overlapped.InternalHigh, 1u);
  EXPECT_TRUE(Signalled());
  CloseHandle(synchronous);
}

TEST_F(IoDeviceIo, ACallWithoutOverlappedNeedsAByteCount) {
  bool reached = false;
  device->answer = [&](const std::shared_ptr<IoRequest>& request) {
    reached = true;
    request->Complete(STATUS_SUCCESS, 0);
  };
  EXPECT_FALSE(DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(reached);
}

// On an overlapped handle a synchronous call cannot tell its own completion from another
// request's: that mix stops the process, whichever of the two comes first.
TEST_F(IoDeviceIo, SynchronousCallBesideOutstandingIoStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        OVERLAPPED first{};
        DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, nullptr, &first);
        DWORD bytes = 0;
        DeviceIoControl(file, 2, nullptr, 0, nullptr, 0, &bytes, nullptr);
      },
      "io: DeviceIoControl: request 0x00000002 without an OVERLAPPED on a handle opened with FILE_FLAG_OVERLAPPED");
  EXPECT_DEATH(
      {
        std::thread waiter([&] {
          DWORD bytes = 0;
          DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, &bytes, nullptr);
        });
        if (device->Take()) {
          OVERLAPPED second{};
          DeviceIoControl(file, 2, nullptr, 0, nullptr, 0, nullptr, &second);
        }
        waiter.join();
      },
      "request 0x00000002 sent while one without an OVERLAPPED waits");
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

// Closing the handle cancels what is outstanding on it; the requests complete afterwards
// into the caller's OVERLAPPED and buffer as they would have.
TEST_F(IoDeviceIo, ClosingTheHandleCancelsAndAGoneDeviceFailsAtOnce) {
  std::uint8_t output[2] = {};
  DeviceIoControl(file, 1, nullptr, 0, output, sizeof output, nullptr, &overlapped);
  auto request = device->Take();
  ASSERT_TRUE(request);
  bool cancelled = false;
  request->SetCancelHandler([&] { cancelled = true; });
  CloseHandle(file);
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(Signalled());  // closing does not wait for the completion or make one
  request->OutputBuffer()[0] = 0x61;
  request->Complete(STATUS_CANCELLED, 0);
  EXPECT_TRUE(Signalled());
  EXPECT_EQ(overlapped.Internal, static_cast<std::uint32_t>(STATUS_CANCELLED));
  EXPECT_EQ(output[0], 0);  // an error copies nothing back

  file = ferrowyn::io::OpenTarget(device);
  device.reset();  // the device is gone; the handle stays
  DWORD bytes = 5;
  overlapped.Internal = 0;
  EXPECT_FALSE(DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, &bytes, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);  // STATUS_NO_SUCH_DEVICE, converted
  EXPECT_FALSE(Signalled());                        // it failed at once
  EXPECT_EQ(overlapped.Internal, 0u);
  EXPECT_FALSE(DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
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

// The conversion itself, and what a client sees through a call that completes at once and
// through one completed later and collected with GetOverlappedResult.
TEST_P(IoStatusConversion, ClientSeesTheWin32Error) {
  const ConversionCase& c = GetParam();
  EXPECT_EQ(ferrowyn::io::Win32ErrorFromCompletion(c.status), c.error);
  const BOOL success = NT_SUCCESS(c.status) ? TRUE : FALSE;
  device->answer = [&](const std::shared_ptr<IoRequest>& request) { request->Complete(c.status, 0); };
  DWORD bytes = 0;
  SetLastError(12345);
  EXPECT_EQ(DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, &bytes, nullptr), success);
  EXPECT_EQ(GetLastError(), success ? 12345u : c.error);

  device->answer = nullptr;
  ASSERT_FALSE(DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, nullptr, &overlapped));
  auto request = device->Take();
  ASSERT_TRUE(request);
  request->Complete(c.status, 0);
  SetLastError(12345);
  EXPECT_EQ(GetOverlappedResult(file, &overlapped, &bytes, TRUE), success);
  EXPECT_EQ(GetLastError(), success ? 12345u : c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IoStatusConversion,
    ::testing::Values(
        // Not negative: success.
        ConversionCase{STATUS_SUCCESS, 0}, ConversionCase{0x00000001, 0}, ConversionCase{0x40000000, 0},
        // HRESULT 0x8007xxxx: the Win32 number inside; 0x80070000 is no success.
        ConversionCase{FERROWYN_HR(0x800710DF), 4319}, ConversionCase{E_INVALIDARG, 87},
        ConversionCase{FERROWYN_HR(0x80070001), 1}, ConversionCase{FERROWYN_HR(0x80070000), 317},
        // The customer bit: unchanged, all 32 bits.
        ConversionCase{FERROWYN_NT(0xE1620000), 0xE1620000}, ConversionCase{FERROWYN_NT(0xE0000001), 0xE0000001},
        ConversionCase{FERROWYN_NT(0xA0000002), 0xA0000002},
        // The system's numbers for the statuses in use.
        ConversionCase{STATUS_UNSUCCESSFUL, 31}, ConversionCase{STATUS_INFO_LENGTH_MISMATCH, 24},
        ConversionCase{STATUS_INVALID_HANDLE, 6}, ConversionCase{STATUS_INVALID_PARAMETER, 87},
        ConversionCase{STATUS_NO_SUCH_DEVICE, 2}, ConversionCase{STATUS_INVALID_DEVICE_REQUEST, 1},
        ConversionCase{STATUS_BUFFER_TOO_SMALL, 122}, ConversionCase{STATUS_OBJECT_NAME_NOT_FOUND, 2},
        ConversionCase{STATUS_DATA_ERROR, 23}, ConversionCase{STATUS_INSUFFICIENT_RESOURCES, 1450},
        ConversionCase{STATUS_DEVICE_NOT_CONNECTED, 1167}, ConversionCase{STATUS_MEMORY_NOT_ALLOCATED, 487},
        ConversionCase{STATUS_IO_TIMEOUT, 121}, ConversionCase{STATUS_NOT_SUPPORTED, 50},
        ConversionCase{STATUS_REQUEST_NOT_ACCEPTED, 71}, ConversionCase{STATUS_CANCELLED, 995},
        ConversionCase{STATUS_INVALID_DEVICE_STATE, 22}, ConversionCase{STATUS_INVALID_BUFFER_SIZE, 1784},
        ConversionCase{STATUS_DEVICE_REMOVED, 55}, ConversionCase{STATUS_BUFFER_OVERFLOW, 234},
        ConversionCase{STATUS_DEVICE_BUSY, 170},
        // Anything else.
        ConversionCase{WINBIO_E_DATA_COLLECTION_IN_PROGRESS, 317}, ConversionCase{E_FAIL, 317},
        ConversionCase{FERROWYN_NT(0xC0FE0001), 317}));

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
