// Names of device power states and system power actions, for traces.
#pragma once

#include "platform/wdf/Wdf.h"

const WCHAR* PowerStateName(WDF_POWER_DEVICE_STATE state);
const WCHAR* SystemPowerActionName(POWER_ACTION action);
