// The sensor handle is opened for overlapped I/O, as the service opens it, and a capture
// may be outstanding on it while the engine sends a request of its own: the engine's
// requests carry an OVERLAPPED each, so they neither disturb nor wait for the capture.
#include <gtest/gtest.h>

#include "platform/io/DeviceIo.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Win32.h"
#include "tests/service/ServiceOnBridge.h"

namespace service_test {
namespace {

TEST_F(ServiceOnBridge, EngineRequestBesideAnOutstandingCapture) {
  ferrowyn::sim::BridgeState state = DefaultState();
  state.enrollSamples = 5;
  ASSERT_NO_FATAL_FAILURE(StartService(state));
  const HANDLE sensor = Pipeline()->SensorHandle;

  std::vector<std::uint8_t> parameters = CaptureParameters(WINBIO_PURPOSE_IDENTIFY);
  std::vector<std::uint8_t> reply(161);
  OVERLAPPED capture{};
  capture.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD bytes = 0;
  // No finger on the sensor: the capture stays outstanding.
  ASSERT_FALSE(DeviceIoControl(sensor, IOCTL_BIOMETRIC_CAPTURE_DATA, parameters.data(),
                               static_cast<DWORD>(parameters.size()), reply.data(), static_cast<DWORD>(reply.size()),
                               &bytes, &capture));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

  // A second unit's engine on the same handle reads the device's parameters meanwhile.
  WINBIO_PIPELINE second{};
  second.SensorHandle = sensor;
  second.EngineHandle = INVALID_HANDLE_VALUE;
  second.StorageHandle = INVALID_HANDLE_VALUE;
  SIZE_T hint = 0;
  unit_->Run([&] {
    ASSERT_EQ(Engine().Attach(&second), S_OK);
    EXPECT_EQ(Engine().QuerySampleHint(&second, &hint), S_OK);
    EXPECT_EQ(Engine().Detach(&second), S_OK);
  });
  EXPECT_EQ(hint, 5u);  // the device's count, not the fallback of 12
  EXPECT_EQ(WaitForSingleObject(capture.hEvent, 0), WAIT_TIMEOUT);

  ASSERT_TRUE(CancelIoEx(sensor, &capture));
  EXPECT_FALSE(GetOverlappedResult(sensor, &capture, &bytes, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  CloseHandle(capture.hEvent);
}

}  // namespace
}  // namespace service_test
