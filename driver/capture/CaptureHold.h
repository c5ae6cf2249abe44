// The capture hold rule and the match-result codes it reads.
//
// After a match posted while the console was locked, the next identify capture is held
// without being polled: it waits for a D0 exit and entry or for its cancellation. The rule
// records that it applied by setting LastResultCode to kResultHeld and the lock state to
// unknown, so it applies once.
#pragma once

#include "driver/device/CBioDev.h"

constexpr UCHAR kResultMatch = 0;
constexpr UCHAR kResultNoMatch = 11;
constexpr UCHAR kResultHeld = 15;

// Under DeviceLock. True when the rule applied (and the two fields were set).
bool ApplyCaptureHoldRule(CBioDev& device);
