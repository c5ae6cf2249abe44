// The protocol object that carries the capture commands: that of the device link's session.
#pragma once

#include "driver/device/CBioDev.h"
#include "driver/transport/CDevLink.h"

// Null before bring-up made the link (or after release took it down).
inline CDevProtocol* SessionProtocol(CBioDev& device) {
  if (device.Link == nullptr || device.Link->Session == nullptr) return nullptr;
  return device.Link->Session->Protocol.get();
}
