// Driver entry and device add: the version resource, a failed driver creation, failed
// device adds, and the level check of the driver's tracing.
#include <cstring>
#include <string>

#include "common/MocIoctl.h"
#include "driver/trace/DriverTrace.h"
#include "platform/io/DeviceIo.h"
#include "platform/win32/Module.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"
#include "tests/driver/HostedDriver.h"

namespace ferrowyn::testing {
namespace {

class DriverEntryTest : public ::testing::Test {
 protected:
  void TearDown() override { host_.Shutdown(); }

  ferrowyn::faults::Scope faults_;
  ferrowyn::host::FrameworkHost host_;
};

// The default session enables the driver's provider as DriverEntry registers it, so the
// entry's own messages are captured.
class TracedDriverEntry : public DriverEntryTest {
 protected:
  void SetUp() override {
    previousLevel_ = ferrowyn::trace::DefaultSessionLevel();
    ferrowyn::trace::SetDefaultSessionLevel(TRACE_LEVEL_INFORMATION);
    ferrowyn::trace::ClearCaptured();
  }
  void TearDown() override {
    DriverEntryTest::TearDown();
    ferrowyn::trace::SetDefaultSessionLevel(previousLevel_);
  }
  UCHAR previousLevel_ = 0;
};

TEST_F(TracedDriverEntry, TracesTheFileVersionOfTheVersionResource) {
  ASSERT_TRUE(host_.LoadLibrary(FERROWYN_LIBRARY_DIR)) << host_.Error();
  ASSERT_EQ(host_.LoadDriver(), STATUS_SUCCESS);
  const std::string expected = "file version \"" + std::to_string(FERROWYN_TEST_VERSION_MAJOR) + "." +
                               std::to_string(FERROWYN_TEST_VERSION_MINOR) + "." +
                               std::to_string(FERROWYN_TEST_VERSION_PATCH) + "." +
                               std::to_string(FERROWYN_TEST_VERSION_TWEAK) + "\"";
  EXPECT_TRUE(AnyDriverTraceContains(expected)) << expected;
}

// With the module's version resource hidden, the text stays empty, the driver still
// starts and reports the file version as zeros.
TEST_F(TracedDriverEntry, StartsWithoutAVersionResource) {
  ASSERT_TRUE(host_.LoadLibrary(FERROWYN_LIBRARY_DIR)) << host_.Error();
  const ferrowyn::win32::ScopedModule withoutResources(u"FerrowynDriver.dll", {});
  ASSERT_EQ(host_.LoadDriver(), STATUS_SUCCESS);
  EXPECT_TRUE(AnyDriverTraceContains("file version \"\""));
  ASSERT_EQ(host_.AddDevice(PluggedDevice()), STATUS_SUCCESS);
  ASSERT_EQ(host_.StartDevice(), STATUS_SUCCESS);
  HANDLE device = ferrowyn::io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);

  const Reply reply = SendRequest(device, IOCTL_MOC_GET_VERSION_INFO, {}, sizeof(moc::VersionInfo));
  CloseHandle(device);
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  std::vector<std::uint8_t> expected(sizeof(moc::VersionInfo), 0);
  std::memcpy(expected.data() + offsetof(moc::VersionInfo, VersionText), "0.0.0.0", 7);
  PutBridgeBlocks(expected);
  EXPECT_EQ(reply.output, expected);
}

// A failed driver creation is returned, and the driver stops its tracing again.
TEST_F(DriverEntryTest, AFailedDriverCreationStopsTracing) {
  ASSERT_TRUE(host_.LoadLibrary(FERROWYN_LIBRARY_DIR)) << host_.Error();
  ferrowyn::faults::Arm("WdfDriverCreate", {STATUS_INSUFFICIENT_RESOURCES});
  EXPECT_EQ(host_.LoadDriver(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_FALSE(ferrowyn::trace::EnableProvider(ferrowyn::driver::trace::kControlGuid, TRACE_LEVEL_INFORMATION, ~0u));
}

TEST_F(DriverEntryTest, TheProviderIsRegisteredWhileTheDriverIsLoaded) {
  ASSERT_TRUE(host_.LoadLibrary(FERROWYN_LIBRARY_DIR)) << host_.Error();
  ASSERT_EQ(host_.LoadDriver(), STATUS_SUCCESS);
  EXPECT_TRUE(ferrowyn::trace::EnableProvider(ferrowyn::driver::trace::kControlGuid, TRACE_LEVEL_INFORMATION, ~0u));
  host_.UnloadDriver();
  EXPECT_FALSE(ferrowyn::trace::EnableProvider(ferrowyn::driver::trace::kControlGuid, TRACE_LEVEL_INFORMATION, ~0u));
}

struct AddFailure {
  const char* call;
  std::uint32_t skip;  // uses that pass first
};

void PrintTo(const AddFailure& f, std::ostream* os) { *os << f.call << "#" << f.skip + 1; }

class DeviceAddFailure : public DriverEntryTest, public ::testing::WithParamInterface<AddFailure> {};

// Each failing step of device add is returned; the device object made before it is freed
// (release-hardware never runs for such a device), which the sanitizer builds check.
TEST_P(DeviceAddFailure, ReturnsTheStatusAndLeavesNothing) {
  ASSERT_TRUE(host_.LoadLibrary(FERROWYN_LIBRARY_DIR)) << host_.Error();
  ASSERT_EQ(host_.LoadDriver(), STATUS_SUCCESS);
  ferrowyn::faults::Arm(GetParam().call, {STATUS_INSUFFICIENT_RESOURCES, GetParam().skip});
  EXPECT_EQ(host_.AddDevice({}), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(host_.Device(), nullptr);
  EXPECT_TRUE(ferrowyn::io::GetDeviceInterfacePaths(GUID_DEVINTERFACE_BIOMETRIC_READER).empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, DeviceAddFailure,
                         ::testing::Values(AddFailure{"WdfDeviceCreate", 0},
                                           AddFailure{"WdfDeviceCreateDeviceInterface", 0},
                                           AddFailure{"WdfIoQueueCreate", 0},    // the default queue
                                           AddFailure{"WdfIoQueueCreate", 1}));  // the sequential queue

using DriverTrace = HostedDriver;

// Messages go out only at or below the level the session enabled.
TEST_F(DriverTrace, SendsOnlyUpToTheEnabledLevel) {
  ASSERT_TRUE(ferrowyn::trace::EnableProvider(ferrowyn::driver::trace::kControlGuid, TRACE_LEVEL_ERROR, ~0u));
  ferrowyn::trace::ClearCaptured();
  Send(IOCTL_BIOMETRIC_GET_ATTRIBUTES, {}, 1580);  // information only
  Send(IOCTL_BIOMETRIC_VENDOR);                     // an error
  const auto records = DriverTraceRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, TRACE_LEVEL_ERROR);
  EXPECT_EQ(records[0].text, "vendor control code refused");

  ASSERT_TRUE(ferrowyn::trace::DisableProvider(ferrowyn::driver::trace::kControlGuid));
  ferrowyn::trace::ClearCaptured();
  Send(IOCTL_BIOMETRIC_VENDOR);
  EXPECT_TRUE(DriverTraceRecords().empty());
}

}  // namespace
}  // namespace ferrowyn::testing
