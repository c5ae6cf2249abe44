// The base of the fixtures that run the driver linked into the test under the framework
// host on the simulated bridge: bring-up with a client handle on the device interface and
// the driver's device object reached through the device context, the device held in D0
// for tests that call the driver's operations directly, and a shut-down that checks the
// driver's threads ended and the bridge saw no breach of the protocol from its first
// transfer on (clearing the bridge's log keeps its violations; a test that provokes one on
// purpose declares it with ExpectViolation first) and no exchange was left unfinished.
//
// The stand-in clock runs fast for the test's life (unless the fixture sets its own
// scale), so a transfer that nothing answers takes its 30 s time-out in a fraction of it.
//
// A folder's fixture derives from it and makes the bridge, the device and its own checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/device/CBioDev.h"
#include "host/framework/FrameworkHost.h"
#include "platform/base/Faults.h"
#include "platform/wdf/FrameworkControl.h"
#include "sim/Bridge.h"
#include "tests/support/ClientRequest.h"

namespace ferrowyn::testing {

inline constexpr double kBridgeClockScale = 100;

class BridgeDriverTest : public ::testing::Test {
 protected:
  BridgeDriverTest();
  ~BridgeDriverTest() override;

  // Starts the device under the driver's entry, turns the driver's trace on at every level
  // and opens the client handle; device_ is then the driver's device context.
  void BringUpDriver(const ferrowyn::wdf::DeviceConfig& device);
  // Takes an idle reference, as a request would, so the device stays in D0.
  void HoldD0();
  // Closes the client handle and removes the device (drops the D0 hold first).
  void RemoveDriver();
  // After the bridge's removal: the framework's surprise removal of the device has ended
  // (release hardware ran; device_ is gone with it).
  bool WaitForSurpriseRemoval();
  // After RemoveDriver: the driver's threads ended within the time and the bridge's audit
  // is clean: no breach of the protocol but those declared, none unfinished.
  void ExpectCleanEnd(DWORD threadWaitMs = 30000);
  // The test provokes this violation on purpose.
  void ExpectViolation(ferrowyn::sim::ViolationKind kind, std::size_t count = 1) {
    bridge_->ExpectViolation(kind, count);
  }

  Reply Send(ULONG ioControlCode, std::span<const std::uint8_t> input = {}, std::size_t outputLength = 0) {
    return SendRequest(client_, ioControlCode, input, outputLength);
  }
  // The commands the bridge saw since its last ClearLog, as "45/06" and the like.
  std::vector<std::string> Commands() const { return bridge_->CommandSequence(); }
  std::size_t CountOf(const std::string& command) const;

  ferrowyn::faults::Scope faults_;
  std::shared_ptr<ferrowyn::sim::Bridge> bridge_;
  ferrowyn::host::FrameworkHost host_;
  HANDLE client_ = INVALID_HANDLE_VALUE;
  CBioDev* device_ = nullptr;

 private:
  bool heldD0_ = false;
};

}  // namespace ferrowyn::testing
