// The fixture for tests that run on both kinds of device: one that binds templates to a
// host (52-byte slots, host slot and HostId in its commands) and one that does not. With
// the second parameter the test runs in a secure session.
#pragma once

#include <string>
#include <tuple>

#include "tests/passthrough/PassThroughFixture.h"

namespace passthrough_test {

enum class DeviceKind { Plain, HostBound };
enum class SessionKind { Plain, Secure };

class OnEachDevice : public PassThroughTest, public ::testing::WithParamInterface<std::tuple<DeviceKind, SessionKind>> {
 protected:
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    config.state.SetFeature(ferrowyn::sim::kFeatureHostBinding, HostBound());
  }
  void SetUp() override {
    PassThroughTest::SetUp();
    if (Secure()) ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
    ClearLog();
  }

  bool HostBound() const { return std::get<0>(GetParam()) == DeviceKind::HostBound; }
  bool Secure() const { return std::get<1>(GetParam()) == SessionKind::Secure; }
  // What the driver sends where a host slot goes: its HostSlot on a host-bound device.
  std::uint8_t HostSlotParameter() const { return HostBound() ? Protocol().HostSlot : 0; }
};

inline std::string DeviceKindName(const ::testing::TestParamInfo<std::tuple<DeviceKind, SessionKind>>& info) {
  return std::string(std::get<0>(info.param) == DeviceKind::HostBound ? "HostBound" : "Plain") +
         (std::get<1>(info.param) == SessionKind::Secure ? "Secure" : "PlainSession");
}

#define INSTANTIATE_ON_EACH_DEVICE(suite)                                                                  \
  INSTANTIATE_TEST_SUITE_P(Devices, suite,                                                                 \
                           ::testing::Combine(::testing::Values(DeviceKind::Plain, DeviceKind::HostBound), \
                                              ::testing::Values(SessionKind::Plain, SessionKind::Secure)), \
                           DeviceKindName)

}  // namespace passthrough_test
