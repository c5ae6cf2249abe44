// The enrolled device.
#include "bench/Enrolled.h"

#include <algorithm>

#include "sim/secure/TestCredentials.h"

namespace ferrowyn::bench {

std::array<std::uint8_t, 28> AccountSidBytes(std::uint8_t rid) {
  std::array<std::uint8_t, 28> sid{1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0};
  for (std::size_t i = 12; i < 24; ++i) sid[i] = static_cast<std::uint8_t>(0x30 + i);
  sid[24] = rid;
  sid[25] = 0x04;
  return sid;
}

WINBIO_IDENTITY AccountSid(std::uint8_t rid) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_SID;
  identity.Value.AccountSid.Size = 28;
  const auto bytes = AccountSidBytes(rid);
  std::copy(bytes.begin(), bytes.end(), identity.Value.AccountSid.Data);
  return identity;
}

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
