// The device the identification and enrolment benchmarks use: one account enrolled (slot 0,
// its finger kEnrolledFinger), the rest of the slots free.
#pragma once

#include <array>
#include <cstdint>

#include "sim/BridgeState.h"
#include "sim/Finger.h"
#include "platform/winbio/WinBioAdapter.h"

namespace ferrowyn::bench {

inline constexpr sim::FingerId kEnrolledFinger = 40;
inline constexpr std::uint8_t kEnrolledSubFactor = 3;

// The account's SID as the identity field holds it: S-1-5-21-a-b-c-rid, 28 bytes.
std::array<std::uint8_t, 28> AccountSidBytes(std::uint8_t rid);
WINBIO_IDENTITY AccountSid(std::uint8_t rid);
sim::BridgeState EnrolledState();
// A bridge of that state, with the test model certificate for secure connections.
sim::BridgeConfig EnrolledBridge();

}  // namespace ferrowyn::bench
