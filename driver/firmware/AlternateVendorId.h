// AlternateVendorId: the second USB vendor id of the product family.
//
// A device whose vendor id is this one gets the flash erase of the post-update rule (with
// one image version) and no follow-up command 05/11 after a reported match. The value is
// ours: no device of the simulated bridge's default vendor id is affected.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr USHORT AlternateVendorId = 0x2468;
