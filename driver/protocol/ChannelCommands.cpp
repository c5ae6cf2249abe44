// The start-up, device-information, follow-up and display-mode commands of the channel.
#include "driver/protocol/ChannelCommands.h"

#include <cstring>

#include "driver/protocol/ChannelExchange.h"
#include "driver/trace/DriverTrace.h"

namespace {
// Sends the channel's plain commands, each as a single exchange whose outcome is reduced to one
// code. Most go through ChannelExchange, which takes the lock and refuses a null channel.
// CmdGetDeviceInfo takes the lock itself, because it also clears the caller's buffer under it.
constexpr GUID kTraceFileGuid = {0x9297ec5b, 0x3642, 0x4152, {0xa5, 0x35, 0x0f, 0x5a, 0x3d, 0x98, 0x4b, 0xb5}};
constexpr ULONG kDeviceInfoLength = 2;
}  // namespace

namespace dc = device_commands;

ULONG CmdStartup(CDevChannel* channel) { return CodeResult(ChannelExchange(channel, dc::kStartup, {})); }

ULONG CmdGetDeviceInfo(CDevChannel* channel, UCHAR* reply) {
  ChannelHold hold(channel);
  // A null channel or reply gives 0xE1710057: id 0x17, step 1, Win32 error 0x57.
  if (!hold || reply == nullptr) return CodeResult(ArgumentFailure(dc::kGetDeviceInfo, STATUS_INVALID_PARAMETER));
  // Cleared after the null test and before the exchange, so a failure ahead of the data phase
  // leaves zeros, not old bytes.
  std::memset(reply, 0, kDeviceInfoLength);
  return CodeResult(RunExchange(channel->Pipes.get(), dc::kGetDeviceInfo, {.In = {reply, kDeviceInfoLength}}));
}

ULONG CmdOp11(CDevChannel* channel) { return CodeResult(ChannelExchange(channel, dc::kOp11, {})); }

ULONG CmdOp15(CDevChannel* channel) { return CodeResult(ChannelExchange(channel, dc::kOp15, {})); }

ULONG CmdDisplayMode(CDevChannel* channel, UCHAR mode) {
  DRV_TRACE_INFO(10, "display mode %u", static_cast<ULONG>(mode));
  // The mode travels in block byte 2 and is not checked here against the two named values.
  return CodeResult(ChannelExchange(channel, dc::kDisplayMode, {.Parameter2 = mode}));
}
