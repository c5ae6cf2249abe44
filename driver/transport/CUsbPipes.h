// A pipe set: the handles of interface 0 of the USB target that one transport object uses.
//
// The device link and the device channel each own one. Both are filled from the same
// interface, so they hold the same pipe handles (which belong to the framework; a pipe
// set only refers to them) and the same exchange gate. The interrupt pipes are located
// and kept but never read.
#pragma once

#include <memory>

#include "driver/transport/ExchangeGate.h"
#include "platform/wdf/WdfUsb.h"

class CUsbPipes {
 public:
  WDFUSBDEVICE UsbDevice = nullptr;  // the USB target (not owned)
  ULONG UsbTraits = 0;               // Traits of the device information; 0 when not read
  WDFUSBPIPE BulkInPipe = nullptr;   // status blocks and IN data
  WDFUSBPIPE BulkOutPipe = nullptr;  // command blocks and OUT data
  WDFUSBPIPE InterruptInPipe83 = nullptr;
  WDFUSBPIPE InterruptInPipe84 = nullptr;
  WDFUSBINTERFACE UsbInterface = nullptr;  // interface 0
  std::shared_ptr<ExchangeGate> Gate;      // shared by every pipe set of this USB target
};

// A new pipe set for the USB target, with only UsbDevice and Gate set.
// STATUS_INSUFFICIENT_RESOURCES when it cannot be allocated.
NTSTATUS MakePipeSet(WDFUSBDEVICE usbDevice, std::unique_ptr<CUsbPipes>* pipes);

// Reads the USB device information into UsbTraits (0 on failure) and traces its traits.
NTSTATUS QueryUsbTraits(CUsbPipes* pipes);

// Locates interface 0 and its pipes. STATUS_INVALID_HANDLE without interface 0; success
// otherwise, whatever pipes were found (a transfer on a pipe that was not found fails).
NTSTATUS DiscoverPipes(CUsbPipes* pipes);
