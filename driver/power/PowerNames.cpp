// The name tables of device power states and system power actions.
#include "driver/power/PowerNames.h"

#include <array>

namespace {

// Turns power enum values into static text for traces by using the value as a table index. The
// entries must therefore stay in the enum's numeric order, with no gaps.
constexpr std::array<const WCHAR*, 8> kPowerStateNames = {
    u"WdfPowerDeviceInvalid", u"WdfPowerDeviceD0",      u"WdfPowerDeviceD1",
    u"WdfPowerDeviceD2",      u"WdfPowerDeviceD3",      u"WdfPowerDeviceD3Final",
    u"WdfPowerDevicePrepareForHibernation", u"WdfPowerDeviceMaximum",
};

constexpr std::array<const WCHAR*, 9> kActionNames = {
    u"PowerActionNone",          u"PowerActionReserved",     u"PowerActionSleep",
    u"PowerActionHibernate",     u"PowerActionShutdown",     u"PowerActionShutdownReset",
    u"PowerActionShutdownOff",   u"PowerActionWarmEject",    u"PowerActionDisplayOff",
};

}  // namespace

const WCHAR* PowerStateName(WDF_POWER_DEVICE_STATE state) {
  const auto index = static_cast<std::size_t>(state);
  // The bound follows the table's size, so a new name needs no change here; values outside 0 to 7
  // get the fallback text.
  return state >= 0 && index < kPowerStateNames.size() ? kPowerStateNames[index] : u"UnKnown Device Power State";
}

const WCHAR* SystemPowerActionName(POWER_ACTION action) {
  const auto index = static_cast<std::size_t>(action);
  // PowerActionDisplayOff is 8, the last index; 9 already gets the fallback.
  return action >= 0 && index < kActionNames.size() ? kActionNames[index] : u"UnKnown System Power Action";
}
