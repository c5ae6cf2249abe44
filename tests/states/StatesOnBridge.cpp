// The states fixture, its overlapped requests and the helpers of the tests.
#include "tests/states/StatesOnBridge.h"

#include <thread>

#include "driver/trace/DriverTrace.h"
#include "platform/trace/Trace.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"
#include "tests/support/PluggedDevice.h"

namespace states_test {
namespace {

// Builds the surroundings of a test, brings the driver up in them and sends it requests. SetUp
// runs the hooks before bring-up and empties the bridge's log and the captured trace afterwards,
// so bring-up does not show in a test's counts. TearDown removes the driver before it resets the
// clock and the system settings. Waits for requests and for capture polls share Eventually.
constexpr ULONG kHourMs = 3600000;

// Stores the value low byte first, as a REG_DWORD is laid out: 3600000 is 0x0036EE80 and becomes
// 80 EE 36 00.
ferrowyn::wdf::RegistryValue Dword(ULONG value) {
  ferrowyn::wdf::RegistryValue entry;
  entry.type = REG_DWORD;
  for (int i = 0; i < 4; ++i) entry.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return entry;
}

}  // namespace

PendingRequest::PendingRequest(HANDLE device, ULONG ioControlCode, std::vector<std::uint8_t> input,
                               std::size_t outputLength)
    : device_(device), input_(std::move(input)), output_(outputLength, kUntouched) {
  // Manual reset keeps the event signalled, so Done can test it repeatedly and GetOverlappedResult
  // still finds it set.
  overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD returned = 0;
  const BOOL done = DeviceIoControl(device_, ioControlCode, input_.empty() ? nullptr : input_.data(),
                                    static_cast<DWORD>(input_.size()), output_.empty() ? nullptr : output_.data(),
                                    static_cast<DWORD>(output_.size()), &returned, &overlapped_);
  EXPECT_TRUE(done || GetLastError() == ERROR_IO_PENDING || GetLastError() != 0);
}

// The pending I/O refers to overlapped_ and the buffers inside this object, so they must outlive
// it. The zero time-out still tests the event once.
PendingRequest::~PendingRequest() {
  if (!Wait(std::chrono::milliseconds(0))) {
    Cancel();
    EXPECT_TRUE(Wait()) << "a request did not complete after its cancel";
  }
  CloseHandle(overlapped_.hEvent);
}

bool PendingRequest::Done() const { return WaitForSingleObject(overlapped_.hEvent, 0) == WAIT_OBJECT_0; }

bool PendingRequest::Wait(std::chrono::milliseconds timeout) {
  if (finished_) return true;
  finished_ = Eventually([&] { return Done(); }, timeout);
  return finished_;
}

void PendingRequest::Cancel() { CancelIoEx(device_, &overlapped_); }

Reply PendingRequest::Result() {
  Reply reply;
  EXPECT_TRUE(Wait());
  DWORD returned = 0;
  const BOOL done = GetOverlappedResult(device_, &overlapped_, &returned, TRUE);
  reply.error = done ? 0 : GetLastError();
  reply.status = static_cast<NTSTATUS>(overlapped_.Internal);
  reply.information = overlapped_.InternalHigh;
  // Copies the whole buffer, not just the bytes counted in information, so a test can see which
  // bytes still hold kUntouched.
  reply.output = output_;
  return reply;
}

// Multi-byte fields are little-endian: type 0x0401 puts 01 at offset 8 and 04 at offset 9. The
// size needs only its low byte, as the structure is shorter than 256 bytes.
std::vector<std::uint8_t> CaptureParameters(std::uint8_t purpose, std::uint8_t flags, std::uint16_t owner,
                                            std::uint16_t type) {
  std::vector<std::uint8_t> input(sizeof(WINBIO_CAPTURE_PARAMETERS), 0);
  input[0] = static_cast<std::uint8_t>(input.size());
  input[4] = purpose;
  input[6] = static_cast<std::uint8_t>(owner);
  input[7] = static_cast<std::uint8_t>(owner >> 8);
  input[8] = static_cast<std::uint8_t>(type);
  input[9] = static_cast<std::uint8_t>(type >> 8);
  input[28] = flags;
  return input;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so the condition runs at least once even with a time-out of 0.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void StatesOnBridge::SetUp() {
  ferrowyn::win32::ResetSystemConfig();
  ConfigureSystem();
  ASSERT_NO_FATAL_FAILURE(fileRoot_.Make("ferrowyn-states"));
  ferrowyn::clock::SetScale(kClockScale);

  ferrowyn::sim::BridgeConfig config;
  Configure(config);
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(config);
  ferrowyn::wdf::DeviceConfig device = ferrowyn::testing::PluggedDevice(Plug(bridge_), config.state);
  // Set before the hook, so that ConfigureDevice can replace or erase it.
  device.hardwareKey[u"IdleTimeout"] = Dword(kHourMs);
  ConfigureDevice(device);

  // On before the start too, so the traces of bring-up run.
  ferrowyn::trace::EnableProvider(ferrowyn::driver::trace::kControlGuid, TRACE_LEVEL_VERBOSE, 0xFFFFFFFF);
  ASSERT_NO_FATAL_FAILURE(BringUpDriver(device));
  ASSERT_NE(device_->Link, nullptr) << "bring-up made no device link";
  ASSERT_NE(device_->Channel, nullptr) << "bring-up made no device channel";
  bridge_->ClearLog();
  ferrowyn::trace::ClearCaptured();
}

void StatesOnBridge::TearDown() {
  RemoveDriver();
  ExpectCleanEnd(600000);
  ferrowyn::clock::SetScale(1);
  ferrowyn::win32::ResetSystemConfig();
  fileRoot_.Restore();
}

Reply StatesOnBridge::Send(ULONG ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength) {
  PendingRequest request(client_, ioControlCode, std::vector<std::uint8_t>(input.begin(), input.end()), outputLength);
  return request.Result();
}

std::unique_ptr<PendingRequest> StatesOnBridge::Start(ULONG ioControlCode, std::vector<std::uint8_t> input,
                                                      std::size_t outputLength) {
  // Lives on the heap because a PendingRequest cannot be moved: the I/O in flight holds the
  // address of its OVERLAPPED.
  return std::make_unique<PendingRequest>(client_, ioControlCode, std::move(input), outputLength);
}

std::unique_ptr<PendingRequest> StatesOnBridge::StartCapture(std::uint8_t purpose, std::size_t outputLength) {
  return Start(IOCTL_BIOMETRIC_CAPTURE_DATA, CaptureParameters(purpose), outputLength);
}

bool StatesOnBridge::WaitForPolls(std::size_t count) {
  // The count does not restart with a capture, so a second capture in one test needs a higher
  // number than the first reached, or a cleared log.
  return Eventually([&] { return CountOf("45/06") >= count; });
}

std::vector<std::uint8_t> StatesOnBridge::ParametersOf(const std::string& command) const {
  std::vector<std::uint8_t> parameters;
  for (const auto& record : bridge_->Commands())
    if (record.Name() == command) parameters.push_back(record.block.p2);
  return parameters;
}

// The change must not wait for work on another thread that needs DeviceLock, or neither side could
// go on.
void StatesOnBridge::UnderDeviceLock(const std::function<void(CBioDev&)>& change) {
  EnterCriticalSection(&device_->DeviceLock);
  change(*device_);
  LeaveCriticalSection(&device_->DeviceLock);
}

void StatesOnBridge::HoldNextIdentify() {
  UnderDeviceLock([](CBioDev& device) {
    // Both fields change in one hold of the lock, so driver code under DeviceLock cannot see one
    // without the other. 0 is what QueryConsoleLockState gives for a locked session.
    device.ConsoleLockState = 0;
    device.LastResultCode = 0;
  });
}

bool StatesOnBridge::PollRunning() {
  bool running = false;
  // The answer is a snapshot: the poll may start or end once the lock is released.
  UnderDeviceLock([&](CBioDev& device) { running = device.PollThread != nullptr; });
  return running;
}

}  // namespace states_test
