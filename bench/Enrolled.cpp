// The enrolled device.
#include "bench/Enrolled.h"

#include <algorithm>

#include "sim/secure/TestCredentials.h"

namespace ferrowyn::bench {

sim::BridgeState EnrolledState() {
  sim::BridgeState state;
  sim::TemplateSlot& slot = state.slots.at(0);
  slot.inUse = 1;
  slot.identityKind = 0;
  slot.subFactor = kEnrolledSubFactor;
  const auto sid = AccountSidBytes(1);
  std::copy(sid.begin(), sid.end(), slot.identity.begin());
  slot.finger = kEnrolledFinger;
  return state;
}

sim::BridgeConfig EnrolledBridge() {
  sim::BridgeConfig config;
  config.state = EnrolledState();
  config.model = sim::TestModelCredentials(0);
  return config;
}

}  // namespace ferrowyn::bench
