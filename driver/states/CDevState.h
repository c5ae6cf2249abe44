// The base class of the device states.
//
// The device keeps one object of each state class and delegates its events (capture,
// cancel, D0 entry and exit, firmware download) to the object of its current state, which
// decides what happens and which state follows. The base operations only trace: a state
// that does not override an event ignores it.
#pragma once

#include "platform/wdf/Wdf.h"

class CBioDev;

class CDevState {
 public:
  explicit CDevState(CBioDev* deviceObject) : DeviceObject(deviceObject) {}
  CDevState(const CDevState&) = delete;
  CDevState& operator=(const CDevState&) = delete;

  // Virtual operations, in their order.
  virtual const WCHAR* GetName();
  virtual void Download(ULONG resourceId);
  virtual void DownloadBuffer(const UCHAR* bytes, ULONG length);
  virtual void D0Entry();
  virtual void D0Exit();
  // The base operations neither complete nor keep the request.
  virtual void CancelCapture(WDFREQUEST request);
  virtual void Capture(WDFREQUEST request);

 protected:
  // Not virtual: each state object is deleted through its own class.
  ~CDevState() = default;

  CBioDev* DeviceObject;  // the device object that owns this state
};
