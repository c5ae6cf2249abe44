// The device's reset of what it is doing, shared by the start-up command and the reboot.
#include "sim/Device.h"

namespace ferrowyn::sim {

void Device::ResetVolatile() {
  activity.capture = {};
  activity.sample = {};
  activity.enrol = {};
  activity.download = {};
  activity.displayMode = 0;
}

}  // namespace ferrowyn::sim
