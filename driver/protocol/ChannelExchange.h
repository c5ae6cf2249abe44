// Holding the channel's lock for one command, and the exchange through the channel.
#pragma once

#include <optional>

#include "driver/protocol/Exchange.h"
#include "driver/transport/CDevChannel.h"

// Enters ChannelLock for one scope; false (and no lock) for a missing channel.
class ChannelHold {
 public:
  explicit ChannelHold(CDevChannel* channel) {
    if (channel != nullptr) hold_.emplace(channel->ChannelLock);
  }
  explicit operator bool() const { return hold_.has_value(); }

 private:
  std::optional<ExchangeLockHold> hold_;
};

// One exchange through the channel under ChannelLock.
inline ExchangeOutcome ChannelExchange(CDevChannel* channel, const DeviceCommand& command,
                                       const ExchangeRequest& request) {
  ChannelHold hold(channel);
  if (!hold) return ArgumentFailure(command, STATUS_INVALID_PARAMETER);
  return RunExchange(channel->Pipes.get(), command, request);
}
