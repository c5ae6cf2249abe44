// The service fixture on the bridge.
#include "tests/relay/ServiceOnBridge.h"

#include "sim/secure/TestCredentials.h"
#include "tests/support/PluggedDevice.h"

namespace ferrowyn::testing {

std::array<std::uint8_t, 32> SidField(std::uint32_t rid) {
  std::array<std::uint8_t, 32> field{1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0};
  const std::uint32_t parts[4] = {0x11111111, 0x22222222, 0x33333333, rid};
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t b = 0; b < 4; ++b) field[12 + 4 * i + b] = static_cast<std::uint8_t>(parts[i] >> (8 * b));
  return field;
}

std::array<std::uint8_t, 32> SecureIdentity() {
  std::array<std::uint8_t, 32> identity{};
  for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<std::uint8_t>(0xA0 + i);
  return identity;
}

ferrowyn::sim::BridgeConfig EnrolledBridge() {
  ferrowyn::sim::BridgeConfig config;
  config.model = ferrowyn::sim::TestModelCredentials(0);
  config.state.slots[0] = {1, 0, 2, SidField(kEnrolledRid), 0, {}, kSidFinger};
  config.state.slots[1] = {1, 1, 3, SecureIdentity(), 0, {}, kSecureFinger};
  return config;
}

void ServiceOnBridge::Start(ferrowyn::sim::BridgeConfig config) {
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(std::move(config));
  rewriter_ = std::make_shared<AnswerRewriter>(bridge_);
  ASSERT_TRUE(host_.Start(PluggedDevice(rewriter_, bridge_->State()))) << host_.Error();
  std::string error;
  library_ = ferrowyn::service::AdapterLibrary::Load({}, &error);
  ASSERT_NE(library_, nullptr) << error;
  ferrowyn::service::UnitOptions options;
  options.adapters.storage = false;
  unit_ = std::make_unique<ferrowyn::service::BiometricUnit>(*library_, options);
  ASSERT_EQ(unit_->OpenSensor(), S_OK);
  ASSERT_EQ(unit_->Configure(), S_OK);
  ASSERT_EQ(unit_->Activate(), S_OK);
}

void ServiceOnBridge::TearDown() {
  unit_.reset();
  library_.reset();
  host_.Shutdown();
  if (bridge_) EXPECT_TRUE(bridge_->Violations().empty()) << ferrowyn::sim::FormatViolations(bridge_->Violations());
}

}  // namespace ferrowyn::testing
