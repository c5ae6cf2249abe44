// The device link: the pipe set and the device session that the device object's Link
// field holds. The device object allocates an empty link; CreateDevLink fills it from the
// USB target at prepare-hardware, and DestroyDevLink empties it at release-hardware.
#pragma once

#include <memory>

#include "driver/transport/CDevSession.h"
#include "driver/transport/CUsbPipes.h"

class CDevLink {
 public:
  std::unique_ptr<CUsbPipes> Pipes;
  std::unique_ptr<CDevSession> Session;
};

// Fills an empty link: pipe set (traits, pipes of interface 0), session, protocol object.
// On failure both fields are left empty and the status of the failed step is returned.
NTSTATUS CreateDevLink(CDevLink* link, WDFDEVICE device, WDFUSBDEVICE usbDevice);

// Frees the pipe set, then the protocol object and the session. A second call does nothing.
void DestroyDevLink(CDevLink* link);
