// The device channel: a second pipe set with a lock of its own. The start-up, display-
// mode and match follow-up commands, the channel forms of the template commands, and the
// vendor requests (device information blocks, flash erase) travel through it; its
// ChannelLock makes each of them atomic with respect to the others.
//
// The channel's pipe set holds the same bulk pipes as the link's, and the two objects'
// locks are independent; the exchange gate the two pipe sets share (ExchangeGate.h) keeps
// a channel exchange from interleaving with a protocol exchange.
#pragma once

#include <memory>

#include "driver/transport/CUsbPipes.h"
#include "driver/transport/DeviceInfoBlock.h"
#include "driver/transport/ExchangeLock.h"

class CDevChannel {
 public:
  std::unique_ptr<CUsbPipes> Pipes;
  ExchangeLock ChannelLock;
  WDFUSBDEVICE UsbDevice = nullptr;  // not owned
};

// Makes the channel (handed out through `channel` at once) and its pipe set. On failure
// the pipe set is freed and Pipes left empty; the channel stays with the caller.
NTSTATUS CreateDevChannel(WDFUSBDEVICE usbDevice, CDevChannel** channel);

// Frees the channel's pipe set and deletes ChannelLock; the caller frees the channel.
void DestroyDevChannel(CDevChannel* channel);

// Reads one DeviceInfoBlock (8 bytes into destination) under ChannelLock. Any outcome of
// the transfer that is not a failure gives STATUS_SUCCESS.
NTSTATUS ReadDeviceInfo(CDevChannel* channel, UCHAR blockId, UCHAR* destination);

// Erases the flash sectors 0xEB000 to 0x1F8000 (270 requests) under ChannelLock, stopping
// at the first request that does not succeed (then STATUS_UNSUCCESSFUL).
NTSTATUS EraseFlashRegion(CDevChannel* channel);
