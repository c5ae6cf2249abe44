// The capture cycle against the driver on the bridge: the format chosen at the first
// capture, a good capture handed to the engine, a capture the driver refuses, a cancelled
// one, the slots-full check of the first enrolment capture, and the overlapped structure
// that a pending capture keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "adapter/sensor/SensorContext.h"
#include "common/MocIoctl.h"
#include "platform/io/DeviceIo.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/Win32.h"
#include "tests/sensor/SensorOnBridge.h"

namespace ferrowyn::testing {
namespace {

constexpr HRESULT kDeviceBusy = FERROWYN_HR(0x80098006);

class SensorCapture : public SensorOnBridge {
 protected:
  // Waits until the driver polls the device for the pending capture.
  void WaitForPolling() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CountOf("45/06") == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GT(CountOf("45/06"), 0u);
  }
};

TEST_F(SensorCapture, AGoodCaptureGoesToTheEngineWithTheFormatChosenOnce) {
  Start();
  bridge_->PlaceFinger();
  WINBIO_REJECT_DETAIL reject = 99;
  ASSERT_EQ(Capture(WINBIO_PURPOSE_IDENTIFY, reject), S_OK);
  EXPECT_EQ(reject, 0u);
  EXPECT_EQ(RecordedEngine().formatQueries, 1);
  EXPECT_EQ(Context()->CaptureDone, 1u);
  EXPECT_EQ(Context()->CaptureStatus, 0);

  ASSERT_EQ(Sensor()->PushDataToEngine(&pipeline_, WINBIO_PURPOSE_IDENTIFY, 0, &reject), S_OK);
  EXPECT_EQ(RecordedEngine().samples, 1);
  EXPECT_EQ(reinterpret_cast<PUCHAR>(RecordedEngine().lastSample), Context()->CaptureBuffer + 20);
  EXPECT_EQ(RecordedEngine().lastSampleSize, 136u);
  EXPECT_EQ(RecordedEngine().lastPurpose, WINBIO_PURPOSE_IDENTIFY);

  // The second capture asks the engine nothing and keeps the format.
  bridge_->PlaceFinger();
  ASSERT_EQ(Capture(WINBIO_PURPOSE_VERIFY, reject), S_OK);
  EXPECT_EQ(RecordedEngine().formatQueries, 1);

  PWINBIO_BIR sample = nullptr;
  SIZE_T size = 0;
  ASSERT_EQ(Sensor()->ExportSensorData(&pipeline_, &sample, &size), S_OK);
  EXPECT_EQ(size, 136u);
  EXPECT_EQ(std::memcmp(sample, Context()->CaptureBuffer + 20, size), 0);
}

TEST_F(SensorCapture, AnEngineFormatTheDriverDoesNotListGivesTheDriversFormat) {
  RecordedEngine().preferred = {0x1B, 0x0999};
  Start();
  bridge_->PlaceFinger();
  WINBIO_REJECT_DETAIL reject = 0;
  // The driver refuses any other format, so a completed capture shows the format it got.
  EXPECT_EQ(Capture(WINBIO_PURPOSE_VERIFY, reject), S_OK);
  EXPECT_EQ(Context()->StandardFormat.Owner, 0x1B);
  EXPECT_EQ(Context()->StandardFormat.Type, 0x0401);
}

TEST_F(SensorCapture, ACaptureTheDriverRefusesIsNotCollectedAsCaptured) {
  Start();
  bridge_->PlaceFinger();
  WINBIO_REJECT_DETAIL reject = 0;
  ASSERT_EQ(Capture(WINBIO_PURPOSE_VERIFY, reject), S_OK);  // an earlier good verdict
  // Purpose 3 is no purpose the driver takes: its short reply carries the refusal.
  EXPECT_EQ(Capture(3, reject), WINBIO_E_UNSUPPORTED_PURPOSE);
  EXPECT_EQ(Context()->CaptureDone, 0u);
  EXPECT_EQ(Sensor()->PushDataToEngine(&pipeline_, 3, 0, &reject), WINBIO_E_NO_CAPTURE_DATA);
  EXPECT_EQ(RecordedEngine().samples, 0);
  EXPECT_EQ(CountOf("05/05"), 1u);  // the refused one never reached the device
}

struct CancelCase {
  const char* name;
  std::optional<std::uint8_t> display;
  HRESULT result;
};

class SensorCancel : public SensorCapture, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(SensorCancel, ACaptureCancelledFromAnotherThreadIsCollectedAsCancelled) {
  Start();
  if (GetParam().display) ferrowyn::win32::RaiseDisplayState(*GetParam().display);
  LPOVERLAPPED overlapped = nullptr;
  ASSERT_EQ(Sensor()->StartCapture(&pipeline_, WINBIO_PURPOSE_IDENTIFY, &overlapped), S_OK);
  ASSERT_EQ(overlapped, &Context()->Overlapped);
  WaitForPolling();
  HRESULT cancelled = E_FAIL;
  std::thread([&] { cancelled = Sensor()->Cancel(&pipeline_); }).join();
  EXPECT_EQ(cancelled, S_OK);
  ASSERT_EQ(WaitForSingleObject(overlapped->hEvent, 30000), WAIT_OBJECT_0);
  WINBIO_REJECT_DETAIL reject = 0;
  EXPECT_EQ(Sensor()->FinishCapture(&pipeline_, &reject), GetParam().result);
  EXPECT_EQ(Sensor()->PushDataToEngine(&pipeline_, WINBIO_PURPOSE_IDENTIFY, 0, &reject), WINBIO_E_NO_CAPTURE_DATA);
  // Nothing pending any more: a cancel finds nothing and succeeds.
  EXPECT_EQ(Sensor()->Cancel(&pipeline_), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Display, SensorCancel,
                         ::testing::Values(CancelCase{"On", std::nullopt, WINBIO_E_CANCELED},
                                           CancelCase{"Off", 0, FERROWYN_HR(0x800710DF)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SensorCapture, TheFirstEnrolmentCaptureAsksForRoomOnceAndAFullDeviceIsReported) {
  ferrowyn::sim::BridgeConfig config;
  for (ferrowyn::sim::TemplateSlot& slot : config.state.slots) slot.inUse = 1;
  Start(config);
  const std::size_t reads = CountOf("45/0E");
  bridge_->PlaceFinger();
  WINBIO_REJECT_DETAIL reject = 0;
  EXPECT_EQ(Capture(WINBIO_PURPOSE_ENROLL, reject), WINBIO_E_DATABASE_FULL);
  EXPECT_EQ(CountOf("45/0E"), reads + 1);
  bridge_->PlaceFinger();
  EXPECT_EQ(Capture(WINBIO_PURPOSE_ENROLL, reject), S_OK);
  EXPECT_EQ(CountOf("45/0E"), reads + 1);
  // A new activation asks again.
  ASSERT_EQ(Sensor()->Activate(&pipeline_), S_OK);
  bridge_->PlaceFinger();
  EXPECT_EQ(Capture(WINBIO_PURPOSE_ENROLL, reject), WINBIO_E_DATABASE_FULL);
  EXPECT_EQ(CountOf("45/0E"), reads + 2);
}

TEST_F(SensorCapture, APendingCaptureKeepsItsOverlappedUntilCollected) {
  Start();
  LPOVERLAPPED overlapped = nullptr;
  ASSERT_EQ(Sensor()->StartCapture(&pipeline_, WINBIO_PURPOSE_IDENTIFY, &overlapped), S_OK);
  WaitForPolling();
  UCHAR send[1] = {0};
  UCHAR version[32] = {};
  SIZE_T received = 7;
  ULONG status = 7;
  EXPECT_EQ(Sensor()->ControlUnitPrivileged(&pipeline_, IOCTL_MOC_GET_VERSION_INFO, send, 0, version, sizeof version,
                                            &received, &status),
            kDeviceBusy);
  LPOVERLAPPED second = nullptr;
  EXPECT_EQ(Sensor()->StartCapture(&pipeline_, WINBIO_PURPOSE_IDENTIFY, &second), kDeviceBusy);
  EXPECT_EQ(second, nullptr);

  bridge_->PlaceFinger();
  ASSERT_EQ(WaitForSingleObject(overlapped->hEvent, 30000), WAIT_OBJECT_0);
  WINBIO_REJECT_DETAIL reject = 0;
  EXPECT_EQ(Sensor()->FinishCapture(&pipeline_, &reject), S_OK);
  // Collected: the version request goes out on the same structure.
  EXPECT_EQ(Sensor()->ControlUnitPrivileged(&pipeline_, IOCTL_MOC_GET_VERSION_INFO, send, 0, version, sizeof version,
                                            &received, &status),
            S_OK);
  EXPECT_EQ(received, 32u);
  EXPECT_EQ(status, 0u);
}

TEST_F(SensorCapture, DeactivateAndDetachCancelAndCollectACaptureStillPending) {
  Start();
  LPOVERLAPPED overlapped = nullptr;
  ASSERT_EQ(Sensor()->StartCapture(&pipeline_, WINBIO_PURPOSE_IDENTIFY, &overlapped), S_OK);
  WaitForPolling();
  EXPECT_EQ(Sensor()->Deactivate(&pipeline_), S_OK);
  EXPECT_EQ(Context()->CaptureBuffer, nullptr);
  EXPECT_GT(CountOf("05/07"), 0u);  // the driver aborted the capture on the device

  ASSERT_EQ(Sensor()->StartCapture(&pipeline_, WINBIO_PURPOSE_IDENTIFY, &overlapped), S_OK);
  WaitForPolling();
  EXPECT_EQ(Sensor()->Detach(&pipeline_), S_OK);
  EXPECT_EQ(pipeline_.SensorContext, nullptr);
}

}  // namespace
}  // namespace ferrowyn::testing
