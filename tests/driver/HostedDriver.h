// The fixture of the driver tests: the driver library brought up under the framework host,
// and a client handle on its biometric device interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "host/framework/FrameworkHost.h"
#include "platform/base/Faults.h"
#include "tests/support/ClientRequest.h"
#include "tests/support/PluggedDevice.h"
#include "tests/support/TraceCapture.h"

namespace ferrowyn::testing {

// Writes the information blocks 10, 12 and 11 of a default bridge into a VersionInfo
// record, where the driver reports what bring-up read.
void PutBridgeBlocks(std::vector<std::uint8_t>& versionInfo);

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
