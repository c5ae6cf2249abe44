// Creation and destruction of the device object behind the device context.
//
// Device add always creates a CMocBioDev, and this file is the only place that creates or
// deletes one, so the object is deleted through its own class (CBioDev has no virtual
// destructor). An allocation failure stays inside: no exception reaches the framework.
#include <new>

#include "driver/device/CMocBioDev.h"
#include "driver/entry/DeviceContext.h"

bool CreateDeviceObject(WDFDEVICE device) {
  DEVICE_CONTEXT* context = DeviceContextOf(device);
  if (!context) return false;
  try {
    context->DeviceObject = new CMocBioDev(device);
  } catch (const std::bad_alloc&) {
    context->DeviceObject = nullptr;
    return false;
  }
  return true;
}

void DestroyDeviceObject(WDFDEVICE device) {
  DEVICE_CONTEXT* context = DeviceContextOf(device);
  if (!context || !context->DeviceObject) return;
  delete static_cast<CMocBioDev*>(context->DeviceObject);
  context->DeviceObject = nullptr;
}
