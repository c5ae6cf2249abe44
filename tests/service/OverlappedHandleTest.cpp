// The sensor handle is opened for overlapped I/O, as the service opens it, and a capture
// may be outstanding on it while an adapter sends a request of its own: every such request
// carries an OVERLAPPED, so it neither disturbs nor waits for the capture (one without would
// stop the process in the I/O stand-in).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/MocIoctl.h"
#include "platform/io/DeviceFile.h"
#include "platform/io/DeviceIo.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Win32.h"
#include "sim/secure/TestCredentials.h"
#include "tests/service/ServiceOnBridge.h"
#include "tests/sim/SecureHost.h"
#include "tests/support/TempFileRoot.h"

namespace service_test {
namespace {

constexpr char16_t kDatabasePath[] = u"C:/ProgramData/Biometrics/{unit-1}.DAT";
constexpr GUID kDatabaseId = {0x600d, 1, 2, {3}};

// A unit with all three adapters and its database, and a capture of the test's own left
// outstanding on the unit's sensor handle.
class OverlappedHandle : public ServiceOnBridge {
 protected:
  void SetUp() override {
    ServiceOnBridge::SetUp();
    root_.Make("overlapped-handle");
  }
  void TearDown() override {
    unit_.reset();
    ServiceOnBridge::TearDown();
    root_.Restore();
  }
  static ferrowyn::service::UnitOptions AllAdapters() {
    ferrowyn::service::UnitOptions options;
    options.crossCheckIdentities = false;
    options.database.databaseId = kDatabaseId;
    options.database.filePath = kDatabasePath;
    options.database.autoCreate = true;
    return options;
  }

  // No finger on the sensor: the capture stays outstanding.
  void BeginCapture() {
    capture_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD bytes = 0;
    ASSERT_FALSE(DeviceIoControl(Pipeline()->SensorHandle, IOCTL_BIOMETRIC_CAPTURE_DATA, parameters_.data(),
                                 static_cast<DWORD>(parameters_.size()), reply_.data(),
                                 static_cast<DWORD>(reply_.size()), &bytes, &capture_));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  }
  // Checks the capture was still outstanding, then cancels and collects it.
  void EndCapture() {
    const HANDLE sensor = Pipeline()->SensorHandle;
    EXPECT_EQ(WaitForSingleObject(capture_.hEvent, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(CancelIoEx(sensor, &capture_));
    DWORD bytes = 0;
    EXPECT_FALSE(GetOverlappedResult(sensor, &capture_, &bytes, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    CloseHandle(capture_.hEvent);
  }

  ferrowyn::testing::TempFileRoot root_;
  std::vector<std::uint8_t> parameters_ = CaptureParameters(WINBIO_PURPOSE_IDENTIFY);
  std::vector<std::uint8_t> reply_ = std::vector<std::uint8_t>(161);
  OVERLAPPED capture_{};
};

TEST_F(OverlappedHandle, EngineRequestBesideAnOutstandingCapture) {
  ferrowyn::sim::BridgeState state = DefaultState();
  state.enrollSamples = 5;
  ASSERT_NO_FATAL_FAILURE(StartService(state));
  ASSERT_NO_FATAL_FAILURE(BeginCapture());

  // A second unit's engine on the same handle reads the device's parameters meanwhile.
  WINBIO_PIPELINE second{};
  second.SensorHandle = Pipeline()->SensorHandle;
  second.EngineHandle = INVALID_HANDLE_VALUE;
  second.StorageHandle = INVALID_HANDLE_VALUE;
  SIZE_T hint = 0;
  unit_->Run([&] {
    ASSERT_EQ(Engine().Attach(&second), S_OK);
    EXPECT_EQ(Engine().QuerySampleHint(&second, &hint), S_OK);
    EXPECT_EQ(Engine().Detach(&second), S_OK);
  });
  EXPECT_EQ(hint, 5u);  // the device's count, not the fallback of 12
  EndCapture();
}

class MemberBesideACapture;

// A member that sends a request and waits for it, called on the unit thread.
struct WaitingMember {
  const char* name;
  std::function<HRESULT(MemberBesideACapture& test, WINBIO_PIPELINE* pipeline)> call;
};

class MemberBesideACapture : public OverlappedHandle, public ::testing::WithParamInterface<WaitingMember> {
 public:
  WINBIO_ENGINE_INTERFACE& EngineMembers() { return Engine(); }
  PWINBIO_SENSOR_INTERFACE SensorMembers() { return library_->SensorInterface(); }
  PWINBIO_STORAGE_INTERFACE StorageMembers() { return library_->StorageInterface(); }
};

// Each member sends its request while the capture is outstanding. The driver may hold a
// chip request until the capture ends, so the capture is cancelled only once the member's
// request is on the handle beside it (or the member is done), and the member is then
// collected.
TEST_P(MemberBesideACapture, CompletesBesideAnOutstandingCapture) {
  // A model the built-in certificate table knows, so the relay accepts the connect answer.
  model_ = ferrowyn::sim::TestModelCredentials(0);
  ASSERT_NO_FATAL_FAILURE(StartService(DefaultState(), AllAdapters()));
  ASSERT_NO_FATAL_FAILURE(BeginCapture());
  HRESULT result = E_FAIL;
  std::atomic<bool> done{false};
  std::thread member([&] {
    unit_->Run([&] { result = GetParam().call(*this, Pipeline()); });
    done = true;
  });
  const auto file = ferrowyn::win32::ReferenceHandleAs<ferrowyn::io::DeviceFile>(Pipeline()->SensorHandle);
  while (!done && file->Outstanding(nullptr).size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EndCapture();
  member.join();
  EXPECT_EQ(result, S_OK);
}

HRESULT QueryStatus(MemberBesideACapture& test, WINBIO_PIPELINE* pipeline) {
  WINBIO_SENSOR_STATUS status = 0;
  const HRESULT result = test.SensorMembers()->QueryStatus(pipeline, &status);
  EXPECT_NE(status, 0u);
  return result;
}

HRESULT Reset(MemberBesideACapture& test, WINBIO_PIPELINE* pipeline) { return test.SensorMembers()->Reset(pipeline); }

HRESULT SensorControlUnit(MemberBesideACapture& test, WINBIO_PIPELINE* pipeline) {
  UCHAR send = 0;
  UCHAR version[32] = {};
  SIZE_T received = 0;
  ULONG status = 0xFFFF;
  const HRESULT result = test.SensorMembers()->ControlUnitPrivileged(
      pipeline, IOCTL_MOC_GET_VERSION_INFO, &send, 0, version, sizeof version, &received, &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(received, sizeof version);
  return result;
}

HRESULT ConnectSecure(MemberBesideACapture& test, WINBIO_PIPELINE* pipeline) {
  const ferrowyn::sim::testing::SecureHost host = ferrowyn::sim::testing::NewHost();
  ferrowyn::moc::ConnectSecureInput input{};
  input.Header.PayloadSize = sizeof input;
  input.Header.Version = 1;
  std::copy(host.random.begin(), host.random.end(), input.HostRandom);
  std::copy(host.PublicKey(), host.PublicKey() + SDCP_PUBLIC_KEY_SIZE, input.HostPublicKey);
  PWINBIO_SECURE_CONNECTION_DATA data = nullptr;
  const HRESULT result = test.SensorMembers()->ConnectSecure(pipeline, &input.Header, &data);
  EXPECT_NE(data, nullptr);
  return result;
}

HRESULT OpenDatabase(MemberBesideACapture& test, WINBIO_PIPELINE* pipeline) {
  GUID id = kDatabaseId;
  return test.StorageMembers()->OpenDatabase(pipeline, &id, kDatabasePath, u"");
}

HRESULT EngineControlUnit(MemberBesideACapture& test, WINBIO_PIPELINE* pipeline) {
  std::vector<UCHAR> begin = {0x0A, 0, 0, 0};
  UCHAR none = 0;
  SIZE_T received = 0;
  ULONG status = 0xFFFF;
  const HRESULT result = test.EngineMembers().ControlUnitPrivileged(
      pipeline, IOCTL_MOC_RECORD_BEGIN, begin.data(), begin.size(), &none, 1, &received, &status);
  EXPECT_EQ(status, 0u);
  return result;
}

INSTANTIATE_TEST_SUITE_P(Members, MemberBesideACapture,
                         ::testing::Values(WaitingMember{"SensorQueryStatus", QueryStatus},
                                           WaitingMember{"SensorReset", Reset},
                                           WaitingMember{"SensorControlUnit", SensorControlUnit},
                                           WaitingMember{"SensorConnectSecure", ConnectSecure},
                                           WaitingMember{"StorageOpenDatabase", OpenDatabase},
                                           WaitingMember{"EngineControlUnit", EngineControlUnit}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace service_test
