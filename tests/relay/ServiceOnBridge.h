// The whole stack for the service's side of the secure connection and the capture cycle:
// the service host with its unit (sensor and engine adapters of the loaded library) over the
// driver on the bridge, behind the answer rewriter so a test can make the device lie.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "host/framework/FrameworkHost.h"
#include "host/service/ServiceHost.h"
#include "sim/Bridge.h"
#include "tests/relay/RelayOnBridge.h"

namespace ferrowyn::testing {

// An account SID of 28 bytes (S-1-5-21-a-b-c-rid), as the identity field holds it.
std::array<std::uint8_t, 32> SidField(std::uint32_t rid);
// The bridge state with templates: the account `rid` in slot 0 (finger 2), a secure
// identity in slot 1 (finger 3).
ferrowyn::sim::BridgeConfig EnrolledBridge();
inline constexpr ferrowyn::sim::FingerId kSidFinger = 0x201;
inline constexpr ferrowyn::sim::FingerId kSecureFinger = 0x301;
inline constexpr std::uint32_t kEnrolledRid = 1001;
std::array<std::uint8_t, 32> SecureIdentity();

class ServiceOnBridge : public ::testing::Test {
 protected:
  void TearDown() override;
  void Start(ferrowyn::sim::BridgeConfig config = EnrolledBridge());

  std::shared_ptr<ferrowyn::sim::Bridge> bridge_;
  std::shared_ptr<AnswerRewriter> rewriter_;
  ferrowyn::host::FrameworkHost host_;
  std::unique_ptr<ferrowyn::service::AdapterLibrary> library_;
  std::unique_ptr<ferrowyn::service::BiometricUnit> unit_;
};

}  // namespace ferrowyn::testing
