// Fault sweeps over the driver's bring-up, a capture and the tear-down, on a bridge that
// holds enrolled templates.
//
// Platform calls: a clean run of the operation tells which stand-in calls it reaches and how
// often; then each use of each call (up to a bound per call) is failed once, in a run of
// its own. Bridge faults: a clean run tells which commands the operation sends; then each
// command is failed in each way the bridge can fail it. In every run the operation ends
// (an error or a tolerated fault, never a hang or a crash), the driver's threads end at
// removal, nothing is left behind (framework objects, handles, registry keys; heap blocks
// under LeakSanitizer), the next operation works, and the bridge still holds its templates.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/MocIoctl.h"
#include "driver/device/CBioDev.h"
#include "host/framework/FrameworkHost.h"
#include "platform/base/Faults.h"
#include "platform/io/DeviceIo.h"
#include "platform/wdf/Wdf.h"
#include "platform/win32/Clock.h"
#include "platform/win32/ConsoleCtrl.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"
#include "sim/Bridge.h"
#include "tests/hardening/SweepSites.h"
#include "tests/sim/DeviceSteps.h"
#include "tests/support/CaptureParameters.h"
#include "tests/support/ClientRequest.h"
#include "tests/support/LeakBaseline.h"
#include "tests/support/PluggedDevice.h"

extern "C" NTSTATUS FxDriverEntryUm(PVOID loaderInterface, PVOID context, PDRIVER_OBJECT driverObject,
                                    PUNICODE_STRING registryPath);

namespace hardening_test {
namespace {

using ferrowyn::testing::Reply;
using Uses = std::map<std::string, std::uint64_t>;

enum class Operation { BringUp, Capture, TearDown };

constexpr std::uint64_t kMaxUsesPerCall = 6;
// Stand-in time a capture may stay pending before the client cancels it.
constexpr DWORD kCaptureWaitMs = 20000;

// One device on one bridge: the framework host, the client handle and the capture.
class Rig {
 public:
  explicit Rig(std::shared_ptr<ferrowyn::sim::Bridge> bridge) : bridge_(std::move(bridge)) {}
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  ~Rig() { Remove(); }

  bool Start() {
    host_.UseEntry(FxDriverEntryUm);
    started_ = true;
    ferrowyn::wdf::DeviceConfig device = ferrowyn::testing::PluggedDevice(bridge_, bridge_->State());
    device.hardwareIds.resize(1);
    if (!host_.Start(device)) return false;
    client_ = ferrowyn::io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
    return client_ != INVALID_HANDLE_VALUE;
  }
  // A capture for identification with the finger on the sensor; cancelled when it hangs.
  Reply Capture() {
    bridge_->PlaceFinger();
    Reply reply = ferrowyn::testing::SendRequest(client_, IOCTL_BIOMETRIC_CAPTURE_DATA,
                                                 ferrowyn::testing::AcceptedCaptureParameters(2), 161,
                                                 {.cancelAfterMs = kCaptureWaitMs});
    bridge_->LiftFinger();
    return reply;
  }
  std::string Error() const { return host_.Error(); }
  void Remove() {
    if (!started_) return;
    if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
    client_ = INVALID_HANDLE_VALUE;
    host_.Shutdown();
    started_ = false;
  }

 private:
  std::shared_ptr<ferrowyn::sim::Bridge> bridge_;
  ferrowyn::host::FrameworkHost host_;
  HANDLE client_ = INVALID_HANDLE_VALUE;
  bool started_ = false;
};

// Uses within an operation that are the test's own, not the driver's: the client's event
// of its capture request.
bool ClientsOwn(Operation operation, const std::string& call, std::uint64_t use) {
  return operation == Operation::Capture && call == "CreateEventW" && use == 1;
}

// A removal of the console handler that fails has removed nothing on Windows (the handler
// was not registered); the stand-in's injected failure keeps it, so that count is not a leak.
bool KeepsTheConsoleHandler(const std::string& site) { return site == "SetConsoleCtrlHandler #1"; }

bool CaptureWorked(const Reply& reply) { return reply.status == STATUS_SUCCESS && reply.information == 161; }

const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::BringUp:
      return "BringUp";
    case Operation::Capture:
      return "Capture";
    case Operation::TearDown:
      return "TearDown";
  }
  return "?";
}

class Sweep : public ::testing::TestWithParam<Operation> {
 protected:
  void SetUp() override {
    ferrowyn::win32::ResetSystemConfig();
    const std::array<std::uint8_t, 16> uuid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const ferrowyn::win32::smbios::Structure structures[] = {ferrowyn::win32::smbios::SystemInformation(uuid),
                                                             ferrowyn::win32::smbios::EndOfTable()};
    ferrowyn::win32::SetSmbiosTable(ferrowyn::win32::smbios::BuildRawTable(2, 8, structures));
    // The capture poll's pace and the idle timer run faster; the time-outs stay generous.
    scale_ = ferrowyn::clock::Scale();
    ferrowyn::clock::SetScale(20);
    // Two templates, enrolled on the bridge itself.
    ferrowyn::sim::BridgeConfig config;
    config.state.enrollSamples = 2;
    ferrowyn::sim::Bridge enrolling(config);
    ferrowyn::sim::testing::Enrol(enrolling, 0, ferrowyn::sim::testing::Bytes(32, 0x11));
    ferrowyn::sim::testing::Enrol(enrolling, 3, ferrowyn::sim::testing::Bytes(32, 0x33));
    state_ = enrolling.State();
    ASSERT_NE(state_.slots, ferrowyn::sim::BridgeState{}.slots) << "no template enrolled";
  }
  void TearDown() override {
    ferrowyn::faults::DisarmAll();
    ferrowyn::clock::SetScale(scale_);
    ferrowyn::win32::ResetSystemConfig();
  }

  std::shared_ptr<ferrowyn::sim::Bridge> NewBridge() const {
    ferrowyn::sim::BridgeConfig config;
    config.state = state_;
    return std::make_shared<ferrowyn::sim::Bridge>(config);
  }

  // Runs the operation on a rig (started first unless the operation is the start); false
  // when it reported an error.
  static bool Run(Operation operation, Rig& rig) {
    switch (operation) {
      case Operation::BringUp:
        return rig.Start();
      case Operation::Capture:
        return CaptureWorked(rig.Capture());
      case Operation::TearDown:
        rig.Remove();
        return true;
    }
    return false;
  }

  // One run with a fault armed by `arm` just before the operation and cleared after it,
  // then the checks. Returns whether the operation reported an error.
  template <class Arm, class Disarm>
  bool RunFaulted(Operation operation, std::shared_ptr<ferrowyn::sim::Bridge> bridge, Arm arm, Disarm disarm,
                  bool consoleHandlerKept = false) {
    ferrowyn::testing::LeakBaseline leaks;
    leaks.Take();
    bool failed = false;
    {
      Rig rig(bridge);
      if (operation != Operation::BringUp) {
        EXPECT_TRUE(rig.Start()) << "bring-up without a fault";
      }
      arm();
      failed = !Run(operation, rig);
      disarm();
      if (operation == Operation::Capture && !bridge->Removed()) {
        EXPECT_TRUE(CaptureWorked(rig.Capture())) << "the next capture";
      }
    }
    EXPECT_TRUE(ferrowyn::win32::WaitForRunningThreads(30000)) << "driver threads still running";
    // A removed bridge comes back as a new one that keeps its flash.
    std::shared_ptr<ferrowyn::sim::Bridge> next = bridge;
    if (bridge->Removed()) {
      ferrowyn::sim::BridgeConfig config;
      config.state = bridge->State();
      next = std::make_shared<ferrowyn::sim::Bridge>(config);
    }
    if (operation != Operation::Capture || next != bridge) {
      Rig again(next);
      EXPECT_TRUE(again.Start()) << "the next bring-up: " << again.Error();
      EXPECT_TRUE(CaptureWorked(again.Capture())) << "a capture after the next bring-up";
    }
    EXPECT_TRUE(ferrowyn::win32::WaitForRunningThreads(30000));
    EXPECT_EQ(next->State().slots, state_.slots) << "the bridge lost a template";
    if (consoleHandlerKept) {
      EXPECT_TRUE(SetConsoleCtrlHandler(&CBioDev::ConsoleCtrlHandler, FALSE));
    }
    leaks.ExpectNothingLeft();
    return failed;
  }

  ferrowyn::sim::BridgeState state_;

 private:
  double scale_ = 1;
};

using PlatformFaultSweep = Sweep;

TEST_P(PlatformFaultSweep, EachCallFailedOnce) {
  const Operation operation = GetParam();
  Uses reached;
  {
    Rig rig(NewBridge());
    if (operation != Operation::BringUp) ASSERT_TRUE(rig.Start());
    const Uses before = UsesNow();
    ASSERT_TRUE(Run(operation, rig)) << "the operation fails without a fault";
    reached = UsesSince(before);
  }
  ASSERT_TRUE(ferrowyn::win32::WaitForRunningThreads(30000));
  if (operation != Operation::TearDown) ASSERT_FALSE(reached.empty());

  std::vector<std::string> tolerated;
  for (const auto& [call, uses] : reached) {
    for (std::uint64_t use = 1; use <= std::min(uses, kMaxUsesPerCall); ++use) {
      if (ClientsOwn(operation, call, use)) continue;
      const std::string site = call + " #" + std::to_string(use);
      SCOPED_TRACE(site);
      const bool failed = RunFaulted(
          operation, NewBridge(),
          [&, call = call, use] {
            ferrowyn::faults::Arm(call, {.value = FailureValue(call), .skip = static_cast<std::uint32_t>(use - 1)});
          },
          [] { ferrowyn::faults::DisarmAll(); }, operation == Operation::TearDown && KeepsTheConsoleHandler(site));
      if (!failed) tolerated.push_back(site);
      if (HasFatalFailure()) return;
    }
  }
  std::printf("%s: %zu calls reached; tolerated:", OperationName(operation), reached.size());
  for (const std::string& site : tolerated) std::printf(" %s", site.c_str());
  std::printf("\n");
}

using BridgeFaultSweep = Sweep;

TEST_P(BridgeFaultSweep, EachCommandFailedEachWay) {
  const Operation operation = GetParam();
  std::vector<Aim> aims;
  {
    auto bridge = NewBridge();
    Rig rig(bridge);
    if (operation != Operation::BringUp) ASSERT_TRUE(rig.Start());
    bridge->ClearLog();
    ASSERT_TRUE(Run(operation, rig));
    aims = AimsOf(*bridge);
  }
  ASSERT_TRUE(ferrowyn::win32::WaitForRunningThreads(30000));
  if (operation != Operation::TearDown) ASSERT_FALSE(aims.empty());

  std::size_t runs = 0;
  for (const Aim& aim : aims) {
    for (const ferrowyn::sim::Fault& kind : FaultKinds(aim.bulkExchange)) {
      SCOPED_TRACE(aim.label + ", " + KindLabel(kind));
      auto bridge = NewBridge();
      RunFaulted(
          operation, bridge, [&] { bridge->Inject(aim.at(kind)); }, [&] { bridge->ClearFaults(); });
      ++runs;
      if (HasFatalFailure()) return;
    }
  }
  std::printf("%s: %zu places on the wire, %zu faulted runs\n", OperationName(operation), aims.size(), runs);
}

const auto kOperations = ::testing::Values(Operation::BringUp, Operation::Capture, Operation::TearDown);
std::string NameOf(const ::testing::TestParamInfo<Operation>& info) { return OperationName(info.param); }

INSTANTIATE_TEST_SUITE_P(Driver, PlatformFaultSweep, kOperations, NameOf);
INSTANTIATE_TEST_SUITE_P(Driver, BridgeFaultSweep, kOperations, NameOf);

}  // namespace
}  // namespace hardening_test
