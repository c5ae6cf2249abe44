// The bridge's tests run on a fast stand-in clock: a read that nothing answers takes its
// 30 s time-out in a fraction of a second.
#include <gtest/gtest.h>

#include "platform/win32/Clock.h"

namespace {

class FastClock : public ::testing::Environment {
 public:
  void SetUp() override { ferrowyn::clock::SetScale(1000); }
  void TearDown() override { ferrowyn::clock::SetScale(1); }
};

[[maybe_unused]] ::testing::Environment* const kFastClock = ::testing::AddGlobalTestEnvironment(new FastClock);

}  // namespace
