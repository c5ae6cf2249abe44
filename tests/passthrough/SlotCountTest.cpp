// Bring-up and an enrolment into the last slot on devices of 5, 10 and 20 slots, with and
// without host binding: the bridge sees no breach from the first transfer on (the host-slot
// choice reads ten records whatever the device holds; the commit carries the host slot the
// table gave).
#include <tuple>

#include "tests/passthrough/PassThroughFixture.h"

namespace passthrough_test {
namespace {

class SlotCount : public PassThroughTest, public ::testing::WithParamInterface<std::tuple<std::uint8_t, bool>> {
 protected:
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    config.state.SetCapacity(std::get<0>(GetParam()));
    config.state.SetFeature(ferrowyn::sim::kFeatureHostBinding, std::get<1>(GetParam()));
  }
};

TEST_P(SlotCount, BringUpAndAnEnrolmentIntoTheLastSlotAreClean) {
  const std::uint8_t last = static_cast<std::uint8_t>(std::get<0>(GetParam()) - 1);
  ASSERT_NO_FATAL_FAILURE(
      EnrolThroughDriver(last, ferrowyn::sim::testing::SecureId(0x30), 2, ferrowyn::sim::Finger::WithNumber(7)));
  const ferrowyn::sim::TemplateSlot slot = bridge_->State().slots[last];
  EXPECT_EQ(slot.inUse, 1);
  if (std::get<1>(GetParam())) EXPECT_EQ(slot.hostSlot, Protocol().HostSlot);
}

INSTANTIATE_TEST_SUITE_P(Devices, SlotCount,
                         ::testing::Combine(::testing::Values(5, 10, 20), ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "Slots" +
                                  (std::get<1>(info.param) ? "HostBound" : "Plain");
                         });

}  // namespace
}  // namespace passthrough_test
