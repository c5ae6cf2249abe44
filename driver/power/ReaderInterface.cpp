// Enabling and disabling the device's biometric reader interface.
#include "driver/power/ReaderInterface.h"

#include "platform/winbio/WinBio.h"

void SetReaderInterfaceState(CBioDev& device, bool enabled) {
  WdfDeviceSetDeviceInterfaceState(device.Device, &GUID_DEVINTERFACE_BIOMETRIC_READER, nullptr,
                                   enabled ? TRUE : FALSE);
}
