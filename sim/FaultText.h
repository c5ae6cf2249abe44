// A fault as text, in the syntax the bridge's fault option takes ("short:4@45/0D#2.data",
// "delay:200@transfer:9"), for reports of faults that never took effect.
#pragma once

#include <string>

#include "sim/BridgeFault.h"

namespace ferrowyn::sim {

std::string DescribeFault(const Fault& fault);

}  // namespace ferrowyn::sim
