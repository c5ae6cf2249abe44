// Bring-up, requests and removal of the driver in a fuzz target.
#include "fuzz/harness/DriverHarness.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "common/MocIoctl.h"
#include "driver/entry/DeviceContext.h"
#include "driver/transport/CDevLink.h"
#include "driver/transport/CDevSession.h"
#include "platform/io/DeviceIo.h"
#include "platform/wdf/Wdf.h"
#include "platform/win32/Clock.h"
#include "platform/win32/PathMap.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"
#include "tests/sim/SecureHost.h"
#include "tests/support/PluggedDevice.h"

// Runs the linked-in driver inside the fuzzing process and talks to it as a client would. BringUp
// starts the framework host with the driver's entry, opens the device interface and holds the
// device in D0; Send then issues one request at a time on that handle, and Remove undoes it all in
// the opposite direction. PrepareProcess sets process-wide state that bring-up relies on, so
// BringUp calls it first. After removal a target passes its bridge to RequireNoViolations, which
// drops what a client's choices can cause and stops the process on the rest.
extern "C" NTSTATUS FxDriverEntryUm(PVOID loaderInterface, PVOID context, PDRIVER_OBJECT driverObject,
                                    PUNICODE_STRING registryPath);

namespace ferrowyn::fuzzing {
namespace {

// Guard bytes on each side of the client's output buffer; a stray write further away than this
// goes unseen by Send.
constexpr std::size_t kGuardLength = 32;
constexpr std::uint8_t kGuard = 0x5C;
// Fills the output buffer before a request, so bytes the driver never wrote come back as 0xA5 in
// Completion::output.
constexpr std::uint8_t kUntouched = 0xA5;
// Stand-in milliseconds a request may stay pending before the client cancels it (real
// time is a thousandth of it at the clock's scale).
constexpr DWORD kPendingWaitMs = 20000;

// DriverDispatch picks an entry by its position: bytes 0 to 27 select these 28 codes. Reordering
// or inserting entries therefore changes what saved inputs do.
constexpr ULONG kTableCodes[] = {
    IOCTL_BIOMETRIC_GET_ATTRIBUTES,  IOCTL_BIOMETRIC_RESET,          IOCTL_BIOMETRIC_CALIBRATE,
    IOCTL_BIOMETRIC_GET_SENSOR_STATUS, IOCTL_BIOMETRIC_CAPTURE_DATA, IOCTL_BIOMETRIC_VENDOR,
    IOCTL_MOC_CONNECT_SECURE,        IOCTL_MOC_ENROLL_BEGIN,         IOCTL_MOC_ENROLL_COMMIT,
    IOCTL_MOC_IDENTIFY,              IOCTL_MOC_ACCEPT_SAMPLE,        IOCTL_MOC_CHECK_DUPLICATE,
    IOCTL_MOC_READ_TEMPLATES,        IOCTL_MOC_DELETE_TEMPLATE,      IOCTL_MOC_GET_DEVICE_PARAMETERS,
    IOCTL_MOC_GET_HOST_ID,           IOCTL_MOC_POST_MATCH_RESULT,    IOCTL_MOC_ENROLL_END,
    IOCTL_MOC_CHECK_SLOTS_FULL,      IOCTL_MOC_GET_CONNECT_FLAG,     IOCTL_MOC_POST_SAMPLE_RESULT,
    IOCTL_MOC_DELETE_TEMPLATES,      IOCTL_MOC_RECORD_BEGIN,         IOCTL_MOC_RECORD_PIPE,
    IOCTL_MOC_RECORD_READ,           IOCTL_MOC_RECORD_READ_FREE,     IOCTL_MOC_GET_VERSION_INFO,
    IOCTL_MOC_UPDATE_FIRMWARE_FILE,
};

}  // namespace

void PrepareProcess() {
  // The initialiser of a function-local static runs once, even with concurrent callers, so later
  // calls change nothing.
  static const bool prepared = [] {
    std::error_code error;
    // The process ID in the name keeps fuzzers running side by side out of each other's files.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path(error) / ("ferrowyn-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root, error);
    ferrowyn::win32::SetFileRoot(root);
    // A machine with a system UUID, so a host-bound bridge has a HostId to bind to.
    const std::array<std::uint8_t, 16> uuid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const ferrowyn::win32::smbios::Structure structures[] = {ferrowyn::win32::smbios::SystemInformation(uuid),
                                                             ferrowyn::win32::smbios::EndOfTable()};
    ferrowyn::win32::SetSmbiosTable(ferrowyn::win32::smbios::BuildRawTable(2, 8, structures));
    // At this scale a 20-second wait in the driver takes about 20 ms of real time.
    ferrowyn::clock::SetScale(1000);
    return true;
  }();
  (void)prepared;
}

// What is not set here keeps BridgeConfig's defaults. The caller hands config.state to BringUp as
// well, so the plugged device is described from the same state as the bridge.
ferrowyn::sim::BridgeConfig BridgeFor(bool hostBound) {
  ferrowyn::sim::BridgeConfig config;
  config.state.enrollSamples = 2;
  config.state.SetFeature(ferrowyn::sim::kFeatureHostBinding, hostBound);
  config.state.SetCapacity(config.state.capacity);
  return config;
}

// abort runs no destructors, so a DriverOnBridge still in scope is not removed and the process
// ends at the point of the breach.
void Breach(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

std::span<const ULONG> TableCodes() { return kTableCodes; }

// What a client's own choices provoke through a driver that passes them on as it must:
// commands in an order the device's state refuses, parameter bytes the client chose (a
// purpose, a slot, a result code), the template table read for the client's length and the
// connect answer read for the client's output length.
bool ClientsDoing(const ferrowyn::sim::Violation& violation) {
  using ferrowyn::sim::ViolationKind;
  switch (violation.kind) {
    case ViolationKind::DeviceState:
    case ViolationKind::ParameterValue:
      return true;
    case ViolationKind::DataLength:
      // rfind with position 0 is a starts-with test. A DataLength violation with another prefix
      // still counts as a breach.
      return violation.detail.rfind("45/0E", 0) == 0;
    case ViolationKind::ReadLength:
      return violation.detail.rfind("85/", 0) == 0;
    // A kind not listed above counts as the driver's breach, so a new ViolationKind is reported
    // until it is excused here.
    default:
      return false;
  }
}

void RequireNoViolations(const ferrowyn::sim::Bridge& bridge) {
  // A copy, so filtering leaves the bridge's own record as it was.
  std::vector<ferrowyn::sim::Violation> violations = bridge.Violations();
  std::erase_if(violations, ClientsDoing);
  if (violations.empty()) return;
  std::fprintf(stderr, "%s\n", ferrowyn::sim::FormatViolations(violations).c_str());
  Breach("the bridge saw a breach of its protocol");
}

bool DriverOnBridge::BringUp(std::shared_ptr<ferrowyn::usb::UsbBackend> usb, const ferrowyn::sim::BridgeState& state) {
  PrepareProcess();
  ferrowyn::wdf::DeviceConfig device = ferrowyn::testing::PluggedDevice(std::move(usb), state);
  device.hardwareIds.resize(1);
  host_.UseEntry(FxDriverEntryUm);
  // Set before Start, so that Remove shuts the host down even when Start or a later step fails.
  started_ = true;
  if (!host_.Start(device)) return false;
  client_ = ferrowyn::io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  if (client_ == INVALID_HANDLE_VALUE) return false;
  // TRUE makes the call wait until the device is in D0. Success takes a power reference that needs
  // one matching WdfDeviceResumeIdle, and heldD0_ remembers whether Remove owes it.
  heldD0_ = WdfDeviceStopIdle(host_.DeviceObject(), TRUE) == STATUS_SUCCESS;
  return heldD0_;
}

bool DriverOnBridge::ConnectSecurely() {
  const ferrowyn::sim::testing::SecureHost host = ferrowyn::sim::testing::NewHost();
  std::vector<std::uint8_t> input(ferrowyn::moc::kConnectInputSize, 0);
  input[0] = static_cast<std::uint8_t>(input.size());
  input[4] = 1;  // Version; Flags 0: a connect
  std::copy(host.random.begin(), host.random.end(), input.begin() + offsetof(ferrowyn::moc::ConnectSecureInput, HostRandom));
  std::copy_n(host.PublicKey(), 65, input.begin() + offsetof(ferrowyn::moc::ConnectSecureInput, HostPublicKey));
  const Completion reply = Send(IOCTL_MOC_CONNECT_SECURE, input, 1206);
  // A successful status is not enough: the driver's own session must be flagged secure. The tests
  // run from the outermost pointer inwards, so a missing link or session gives false instead of a
  // null dereference.
  CBioDev* device = GetDeviceContext(host_.DeviceObject());
  return NT_SUCCESS(reply.status) && device != nullptr && device->Link && device->Link->Session &&
         device->Link->Session->SecureSessionFlag != 0;
}

Completion DriverOnBridge::Send(ULONG ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength) {
  Completion completion;
  std::vector<std::uint8_t> in(input.begin(), input.end());
  // One block holds guard, buffer and guard. For outputLength 4 it has 68 bytes: guards at 0 to 31
  // and 36 to 67, the client's buffer at 32 to 35. With length 0 the two guards touch and are
  // still checked.
  std::vector<std::uint8_t> guarded(kGuardLength + outputLength + kGuardLength, kGuard);
  std::fill_n(guarded.begin() + kGuardLength, outputLength, kUntouched);
  std::uint8_t* const output = guarded.data() + kGuardLength;
  OVERLAPPED overlapped = {};
  // Manual-reset, so the signal outlasts the first wait and GetOverlappedResult can still see it;
  // an auto-reset event would be used up by WaitForSingleObject.
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Require(overlapped.hEvent != nullptr, "no event");
  DWORD returned = 0;
  BOOL done = DeviceIoControl(client_, ioControlCode, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                              outputLength == 0 ? nullptr : output, static_cast<DWORD>(outputLength), &returned,
                              &overlapped);
  // The last error is read straight after the call, before another call can replace it.
  const bool pending = !done && GetLastError() == ERROR_IO_PENDING;
  if (pending) {
    if (WaitForSingleObject(overlapped.hEvent, kPendingWaitMs) != WAIT_OBJECT_0) CancelIoEx(client_, &overlapped);
    // Cancelling only asks for an end, so this waits for the real completion. Returning earlier
    // would free the OVERLAPPED and both buffers while the driver may still use them.
    done = GetOverlappedResult(client_, &overlapped, &returned, TRUE);
    // Internal holds the request's NTSTATUS and InternalHigh its byte count, so a failed request
    // keeps its exact status instead of a translated Win32 error.
    completion.status = static_cast<NTSTATUS>(overlapped.Internal);
    completion.information = overlapped.InternalHigh;
  } else if (done) {
    completion.status = static_cast<NTSTATUS>(overlapped.Internal);
    completion.information = overlapped.InternalHigh;
  } else {
    completion.status = STATUS_UNSUCCESSFUL;  // failed at once; the OVERLAPPED says nothing
  }
  CloseHandle(overlapped.hEvent);
  Require(completion.information <= outputLength, "a reply reports more bytes than the client's buffer holds");
  const auto intact = [](auto first, auto last) {
    return std::all_of(first, last, [](std::uint8_t byte) { return byte == kGuard; });
  };
  Require(intact(guarded.begin(), guarded.begin() + kGuardLength), "a byte before the client's buffer changed");
  Require(intact(guarded.end() - kGuardLength, guarded.end()), "a byte past the client's buffer changed");
  // The whole buffer is returned, not just the bytes reported; information tells how many of them
  // the driver claims.
  completion.output.assign(output, output + outputLength);
  return completion;
}

// Can be called twice: the destructor calls it again after an explicit Remove and returns at once.
// It also cleans up after a failed BringUp, skipping the power reference or handle that was never
// obtained.
void DriverOnBridge::Remove() {
  if (!started_) return;
  // The power reference is given back while the device object still exists, that is, before
  // Shutdown.
  if (heldD0_) WdfDeviceResumeIdle(host_.DeviceObject());
  heldD0_ = false;
  if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
  client_ = INVALID_HANDLE_VALUE;
  host_.Shutdown();
  started_ = false;
  Require(ferrowyn::win32::WaitForRunningThreads(30000), "driver threads still running after removal");
}

}  // namespace ferrowyn::fuzzing
