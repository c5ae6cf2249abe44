// The exchange gate: one per USB target device, shared by every pipe set made on it.
//
// The protocol object and the device channel each guard their exchanges with a lock of
// their own (ProtocolLock, ChannelLock), but both pipe sets hold the same two bulk pipes,
// and the bridge has one command interpreter for them: a display-mode command from the
// display-state callback must not land between the block and the status of a capture
// poll. So every exchange also holds the gate of its pipes from its first transfer to
// its last. The gate is taken inside the named lock and nothing is taken while it is
// held, so it adds no lock order of its own: device lock, then ProtocolLock or
// ChannelLock, then the gate.
#pragma once

#include <memory>
#include <mutex>

#include "platform/wdf/Wdf.h"

class ExchangeGate {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// The gate of a USB target: made by the first pipe set of that device and kept alive by
// every pipe set that refers to it. Null when it cannot be allocated.
std::shared_ptr<ExchangeGate> AcquireExchangeGate(WDFUSBDEVICE usbDevice);
