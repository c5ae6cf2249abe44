// The fixture of the pass-through tests: the real driver, linked into the test whole, brought
// up under the framework host on the simulated bridge, with a client handle on its device
// interface; requests go through DeviceIoControl as the adapters send them.
//
// The machine has a fixed SMBIOS table, so a host-bound bridge sees a known HostId. The
// test holds an idle reference for its whole life, so the device stays in D0 and the test
// can touch the simulated sensor with device-side steps of its own between requests. The
// bridge's log and the captured trace are cleared once the driver is up.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/MocIoctl.h"
#include "driver/device/CBioDev.h"
#include "driver/transport/CDevLink.h"
#include "driver/transport/CDevSession.h"
#include "platform/trace/Trace.h"
#include "sim/Bridge.h"
#include "tests/sim/DeviceSteps.h"
#include "tests/sim/SecureHost.h"
#include "tests/support/BridgeDriverTest.h"

namespace passthrough_test {

using Bytes = std::vector<std::uint8_t>;

using ferrowyn::testing::kUntouched;
using ferrowyn::testing::Reply;

// The SMBIOS UUID of the test machine, and the HostId the driver reads from it (the first
// three fields swapped into text order, as SMBIOS 2.6 and later store them).
inline constexpr std::array<std::uint8_t, 16> kMachineUuid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
inline constexpr std::array<std::uint8_t, 16> kMachineHostId = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// The DeviceErrorCode of an error id, step and Win32 error.
constexpr ULONG Code(std::uint8_t errorId, std::uint8_t step, std::uint16_t win32) {
  return 0xE0000000u | static_cast<ULONG>(errorId) << 20 | static_cast<ULONG>(step) << 16 | win32;
}

// ConnectSecureInput for a host: header (PayloadSize, Version 1, Flags), random and key;
// `length` bytes of it (a reconnect needs 40, a connect 105).
Bytes ConnectInput(const ferrowyn::sim::testing::SecureHost& host, USHORT flags, std::size_t length = 105);

class PassThroughTest : public ferrowyn::testing::BridgeDriverTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The bridge before it is plugged in (SetUp calls it); by default 2 samples per enrolment.
  virtual void Configure(ferrowyn::sim::BridgeConfig& config) { (void)config; }
  // The bridge once made, before the driver is brought up on it.
  virtual void BeforeBringUp(ferrowyn::sim::Bridge& bridge) { (void)bridge; }

  Reply Send(ULONG ioControlCode, std::span<const std::uint8_t> input = {}, std::size_t outputLength = 0);
  Reply Send(ULONG ioControlCode, std::initializer_list<std::uint8_t> input, std::size_t outputLength = 0) {
    const Bytes bytes(input);
    return Send(ioControlCode, bytes, outputLength);
  }

  // The command exchanges the bridge saw since the last ClearLog.
  std::vector<ferrowyn::sim::CommandRecord> Records() const { return bridge_->Commands(); }
  // The exchanges of one command ("45/22").
  std::vector<ferrowyn::sim::CommandRecord> RecordsOf(const std::string& name) const;
  void ClearLog() {
    bridge_->ClearLog();
    ferrowyn::trace::ClearCaptured();
  }
  // The DeviceErrorCodes PassThroughControl traced since the last ClearLog, in order.
  std::vector<ULONG> TracedErrorCodes() const;

  CDevSession& Session() const;
  CDevProtocol& Protocol() const { return *Session().Protocol; }

  // Device-side steps, straight on the bridge: a capture of the purpose with the finger.
  void Touch(std::uint8_t purpose, const ferrowyn::sim::Finger& finger = {});
  // The device state a request's device command needs, made device-side as a client's
  // earlier requests would: a sample taken for an identification, a capture for a sample
  // acceptance (of `purpose`), an open enrolment with a sample for a duplicate check.
  void PrepareDeviceFor(ULONG ioControlCode, std::uint8_t purpose = ferrowyn::sim::testing::kEnrolPurpose);

  // A secure connection through the driver with a fresh host; the answer parsed. The
  // session keys the host derives are kept for checking the device's MACs.
  void ConnectSecurely();
  // A template in the slot through the driver: begin, samples of the finger, commit.
  void EnrolThroughDriver(std::uint8_t slot, const Bytes& identity, std::uint8_t subFactor,
                          const ferrowyn::sim::Finger& finger);

  ferrowyn::sim::testing::SecureHost secureHost_ = ferrowyn::sim::testing::NewHost();
  SdcpApplicationKeys keys_{};
};

}  // namespace passthrough_test
