// The library's entry point and its three exports, with C names so the service finds them.
#pragma once

#include "platform/winbio/WinBioAdapter.h"

extern "C" {
BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
HRESULT WbioQueryEngineInterface(PWINBIO_ENGINE_INTERFACE* EngineInterface);
HRESULT WbioQuerySensorInterface(PWINBIO_SENSOR_INTERFACE* SensorInterface);
HRESULT WbioQueryStorageInterface(PWINBIO_STORAGE_INTERFACE* StorageInterface);
}
