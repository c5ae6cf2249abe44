// The three static interface tables the exports hand out, one defined in each adapter's
// folder, and the sensor attach routine the sensor export stores into its table.
#pragma once

#include "platform/winbio/WinBioAdapter.h"

// Adapter ids of the three tables.
inline constexpr GUID kSensorAdapterId = {0x3f1e7a52, 0x8c4d, 0x4b19, {0xa6, 0x0e, 0x52, 0x9d, 0x17, 0xc4, 0xe3, 0x81}};
inline constexpr GUID kEngineAdapterId = {0x7b2d5c10, 0x41e6, 0x4f8a, {0x9b, 0x73, 0x0c, 0xd5, 0x6e, 0x21, 0xa4, 0x9f}};
inline constexpr GUID kStorageAdapterId = {0xc84a1f36, 0x5d97, 0x4e02, {0x8f, 0x14, 0xb3, 0x60, 0x2a, 0x7c, 0xd9, 0x55}};

extern WINBIO_SENSOR_INTERFACE SensorInterfaceTable;
extern WINBIO_ENGINE_INTERFACE EngineInterfaceTable;
extern WINBIO_STORAGE_INTERFACE StorageInterfaceTable;

// The sensor adapter's Attach; the export writes it into the sensor table on every call.
HRESULT SensorAdapterAttach(PWINBIO_PIPELINE Pipeline);

// Stores SensorAdapterAttach into the table's Attach member and returns the table.
PWINBIO_SENSOR_INTERFACE SensorInterfaceSetAttach(PWINBIO_SENSOR_INTERFACE table);
