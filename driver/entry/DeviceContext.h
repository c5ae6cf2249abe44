// The framework context of the device and the life of the device object it points to.
//
// DEVICE_CONTEXT holds one pointer: the device object of this WDFDEVICE, or none. Device
// add sets it once; release-hardware (or a failed device add) destroys the object and
// clears it. Every framework callback finds the device object here.
#pragma once

#include "driver/device/CBioDev.h"
#include "platform/wdf/Wdf.h"

struct DEVICE_CONTEXT {
  CBioDev* DeviceObject;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DEVICE_CONTEXT, DeviceContextOf)

// The device object of a device, or null.
inline CBioDev* GetDeviceContext(WDFDEVICE device) {
  DEVICE_CONTEXT* context = device ? DeviceContextOf(device) : nullptr;
  return context ? context->DeviceObject : nullptr;
}

// Creates the device object for a new device and stores it in the context; false (with
// nothing stored) when memory runs out.
bool CreateDeviceObject(WDFDEVICE device);
// Destroys the device object of a device, if any, and clears the context.
void DestroyDeviceObject(WDFDEVICE device);
