// The device the identification and enrolment benchmarks use: one account enrolled (slot 0,
// its finger kEnrolledFinger), the rest of the slots free.
#pragma once

#include <array>
#include <cstdint>

#include "sim/BridgeState.h"
#include "sim/Finger.h"
#include "platform/winbio/WinBioAdapter.h"
#include "tests/support/AccountSid.h"

namespace ferrowyn::bench {

inline constexpr sim::FingerId kEnrolledFinger = 40;
inline constexpr std::uint8_t kEnrolledSubFactor = 3;

using ferrowyn::testing::AccountSid;
using ferrowyn::testing::AccountSidBytes;
sim::BridgeState EnrolledState();
// A bridge of that state, with the test model certificate for secure connections.
sim::BridgeConfig EnrolledBridge();

}  // namespace ferrowyn::bench
