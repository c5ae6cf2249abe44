// The biometric reader interface of the device, disabled and enabled around an enrolment
// while the display is off or the system hibernates.
//
// Which events do it depends on the OS build: below kInterfaceRulesBuild the display state
// decides (off during an enrolment disables, on enables, a cancel with the display off
// enables); from that build on, a D0 exit for hibernation with the display off during an
// enrolment capture disables and the display coming on during hibernation enables.
#pragma once

#include "driver/device/CBioDev.h"

constexpr ULONG kInterfaceRulesBuild = 26100;

void SetReaderInterfaceState(CBioDev& device, bool enabled);
