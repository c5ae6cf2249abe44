// The fixture of the driver tests: the driver library brought up under the framework host,
// and a client handle on its biometric device interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/framework/FrameworkHost.h"
#include "platform/base/Faults.h"
#include "platform/trace/Trace.h"
#include "sim/Bridge.h"

namespace ferrowyn::testing {

// A completion as the client sees it. `output` is the client's whole output buffer, which
// starts filled with kUntouched, so a test sees exactly which bytes came back.
struct Reply {
  NTSTATUS status = STATUS_PENDING;
  DWORD error = 0;
  ULONG_PTR information = 0;
  std::vector<std::uint8_t> output;
};
inline constexpr std::uint8_t kUntouched = 0xA5;

// Sends one control request on a handle and waits for its completion.
Reply SendRequest(HANDLE device, ULONG ioControlCode, std::span<const std::uint8_t> input = {},
                  std::size_t outputLength = 0);

// A device plugged into `bridge` (a fresh simulated bridge when none is given), with the
// hardware IDs of the bridge's USB ids: bring-up needs a USB device to start.
ferrowyn::wdf::DeviceConfig PluggedDevice(std::shared_ptr<ferrowyn::sim::Bridge> bridge = nullptr);

// Writes the information blocks 10, 12 and 11 of a default bridge into a VersionInfo
// record, where the driver reports what bring-up read.
void PutBridgeBlocks(std::vector<std::uint8_t>& versionInfo);

// The records the driver's trace provider captured, oldest first.
std::vector<ferrowyn::trace::Record> DriverTraceRecords();
bool AnyDriverTraceContains(const std::string& text);

class HostedDriver : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Brings the driver up and opens the device interface (SetUp does this).
  void BringUp();
  void ShutDown();

  Reply Send(ULONG ioControlCode, std::span<const std::uint8_t> input = {}, std::size_t outputLength = 0) {
    return SendRequest(device_, ioControlCode, input, outputLength);
  }

  ferrowyn::faults::Scope faults_;
  ferrowyn::wdf::DeviceConfig config_ = PluggedDevice();
  ferrowyn::host::FrameworkHost host_;
  HANDLE device_ = INVALID_HANDLE_VALUE;
};

}  // namespace ferrowyn::testing
