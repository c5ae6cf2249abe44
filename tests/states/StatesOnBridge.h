// The fixture of the state, capture and power tests: the driver, linked into the test,
// brought up under the framework host on the simulated bridge, with a client handle on its
// device interface, a fresh file root and a fast stand-in clock (the driver's waits of
// seconds and its 64 ms poll take a fraction of that). The test reaches the driver's
// device object through the device context.
//
// The idle time-out of the hardware key is an hour by default, so the device idles only
// when a test asks for it (IdleNow) or sets a short time-out.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/device/CBioDev.h"
#include "platform/io/DeviceIo.h"
#include "platform/wdf/FrameworkControl.h"
#include "platform/win32/SystemConfig.h"
#include "sim/Bridge.h"
#include "tests/support/BridgeDriverTest.h"
#include "tests/support/TempFileRoot.h"

namespace states_test {

inline constexpr double kClockScale = 20;
inline constexpr std::chrono::milliseconds kLongWait{30000};  // real time, a generous bound
using ferrowyn::testing::kUntouched;
inline constexpr std::size_t kCaptureOutput = 161;

using ferrowyn::testing::Reply;

// One overlapped request in flight. Its buffers live as long as the object; the destructor
// cancels it when it is still pending and waits for its completion.
class PendingRequest {
 public:
  PendingRequest(HANDLE device, ULONG ioControlCode, std::vector<std::uint8_t> input, std::size_t outputLength);
  ~PendingRequest();
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  bool Done() const;
  // Waits (real time) for the completion; false when it did not come.
  bool Wait(std::chrono::milliseconds timeout = kLongWait);
  void Cancel();
  // The completion (after Wait).
  Reply Result();

 private:
  HANDLE device_;
  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> output_;
  OVERLAPPED overlapped_ = {};
  bool finished_ = false;
};

// WINBIO_CAPTURE_PARAMETERS with the fields the driver reads.
std::vector<std::uint8_t> CaptureParameters(std::uint8_t purpose, std::uint8_t flags = 0x20,
                                            std::uint16_t owner = 0x001B, std::uint16_t type = 0x0401);

// Polls a condition (every millisecond of real time) until it holds; false on time-out.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kLongWait);

class StatesOnBridge : public ferrowyn::testing::BridgeDriverTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Before the start (SetUp calls them in this order).
  virtual void ConfigureSystem() {}
  virtual void Configure(ferrowyn::sim::BridgeConfig& config) { (void)config; }
  virtual void ConfigureDevice(ferrowyn::wdf::DeviceConfig& device) { (void)device; }
  // What the device is plugged into: the bridge, or a test's wrapper around it.
  virtual std::shared_ptr<ferrowyn::usb::UsbBackend> Plug(std::shared_ptr<ferrowyn::sim::Bridge> bridge) {
    return bridge;
  }

  Reply Send(ULONG ioControlCode, std::span<const std::uint8_t> input = {}, std::size_t outputLength = 0);
  std::unique_ptr<PendingRequest> Start(ULONG ioControlCode, std::vector<std::uint8_t> input, std::size_t outputLength);
  std::unique_ptr<PendingRequest> StartCapture(std::uint8_t purpose, std::size_t outputLength = kCaptureOutput);
  // Waits until the bridge has answered `count` capture-status polls since the last ClearLog.
  bool WaitForPolls(std::size_t count);
  // The parameter byte 2 of each command of that name, in order.
  std::vector<std::uint8_t> ParametersOf(const std::string& command) const;

  ULONG State() const { return device_->CurrentStateId; }
  bool WaitForState(ULONG stateId) {
    return Eventually([&] { return State() == stateId; });
  }
  long IdleReferences() const { return ferrowyn::wdf::IdleReferences(host_.Device()); }
  WDF_POWER_DEVICE_STATE Power() const { return ferrowyn::wdf::PowerState(host_.Device()); }
  // Runs a change of device fields under DeviceLock, as the driver's own code would.
  void UnderDeviceLock(const std::function<void(CBioDev&)>& change);
  // The hold rule applies to the next identify capture: a match was posted while locked.
  void HoldNextIdentify();
  bool PollRunning();
  // Sends the display state to the driver's notification (waits until it has run).
  void RaiseDisplay(std::uint8_t state) { ferrowyn::win32::RaiseDisplayState(state); }

  ferrowyn::testing::TempFileRoot fileRoot_;
};

}  // namespace states_test
