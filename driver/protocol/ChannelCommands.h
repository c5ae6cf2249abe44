// Commands of the device channel: each makes one exchange under ChannelLock and returns
// its DeviceErrorCode (0 on success), which its caller hands on as an NTSTATUS.
#pragma once

#include "driver/transport/CDevChannel.h"

constexpr UCHAR kDisplayModeOn = 3;
constexpr UCHAR kDisplayModeOff = 4;

// The first command at device start.
ULONG CmdStartup(CDevChannel* channel);
// Clears the two reply bytes, then reads them: enrolment samples + 1, template slot count.
ULONG CmdGetDeviceInfo(CDevChannel* channel, UCHAR* reply);
ULONG CmdOp11(CDevChannel* channel);
ULONG CmdOp15(CDevChannel* channel);
// Tells the device the display state (kDisplayModeOn or kDisplayModeOff).
ULONG CmdDisplayMode(CDevChannel* channel, UCHAR mode);

// The channel forms of the template commands: the same blocks as the protocol forms.
ULONG CmdDeleteTemplate(CDevChannel* channel, UCHAR slot);
ULONG CmdReadTemplates(CDevChannel* channel, UCHAR* buffer, ULONG length);
