// The fault registry: a fault fires at the use it aims at, as often as asked, then stops.
#include <gtest/gtest.h>

#include "platform/base/Faults.h"

namespace {

using ferrowyn::faults::Fault;

struct FaultCase {
  const char* name;
  Fault fault;
  std::vector<bool> expected;  // failed or not, for the first uses in order
};

class FaultSchedule : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultSchedule, FiresOnTheUsesItAimsAt) {
  ferrowyn::faults::Scope scope;
  const FaultCase& c = GetParam();
  ferrowyn::faults::Arm(c.name, c.fault);
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    auto result = ferrowyn::faults::Fail(c.name);
    EXPECT_EQ(result.has_value(), c.expected[i]) << "use " << i + 1;
    if (result) EXPECT_EQ(*result, c.fault.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, FaultSchedule,
    ::testing::Values(FaultCase{"Once", {7, 0, 1}, {true, false, false}},
                      FaultCase{"Third", {7, 2, 1}, {false, false, true, false}},
                      FaultCase{"TwiceFromSecond", {7, 1, 2}, {false, true, true, false}},
                      FaultCase{"Always", {7, 0, 0}, {true, true, true, true}}));

TEST(Faults, ScopeDisarmsAndUsesAreCounted) {
  {
    ferrowyn::faults::Scope scope;
    ferrowyn::faults::Arm("Scoped", {1, 0, 0});
  }
  EXPECT_FALSE(ferrowyn::faults::Fail("Scoped").has_value());
  const auto before = ferrowyn::faults::Uses("Counted");
  ferrowyn::faults::Fail("Counted");
  ferrowyn::faults::Fail("Counted");
  EXPECT_EQ(ferrowyn::faults::Uses("Counted"), before + 2);
}

}  // namespace
