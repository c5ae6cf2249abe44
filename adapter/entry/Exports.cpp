// The three exported query functions. Each hands out a pointer to one static, process-wide
// table that the service may keep; the sensor export also writes SensorAdapterAttach into
// its table's Attach member on every call, so the attach routine the table is defined with
// is never the one the service sees.
#include "adapter/entry/Exports.h"

#include <atomic>

#include "adapter/entry/AdapterTrace.h"
#include "adapter/entry/InterfaceTables.h"

namespace {
constexpr GUID kTraceFileGuid = {0x2c85f4a9, 0x3be1, 0x47d0, {0xa2, 0x6c, 0x58, 0x0f, 0x9d, 0x13, 0xb7, 0xe4}};
}  // namespace

// Every call leaves SensorAdapterAttach in the member. The member is written only when it
// holds something else, and atomically, so exports called from two threads at once, or
// while the service reads the table, do not race on it.
PWINBIO_SENSOR_INTERFACE SensorInterfaceSetAttach(PWINBIO_SENSOR_INTERFACE table) {
  std::atomic_ref<PIBIO_SENSOR_ATTACH_FN> attach(table->Attach);
  if (attach.load(std::memory_order_acquire) != SensorAdapterAttach)
    attach.store(SensorAdapterAttach, std::memory_order_release);
  return table;
}

extern "C" HRESULT WbioQueryEngineInterface(PWINBIO_ENGINE_INTERFACE* EngineInterface) {
  if (EngineInterface == nullptr) return E_POINTER;
  *EngineInterface = &EngineInterfaceTable;
  ADAPTER_TRACE_INFO(1, "WbioQueryEngineInterface: version %u.%u",
                     static_cast<ULONG>(EngineInterfaceTable.Version.MajorVersion),
                     static_cast<ULONG>(EngineInterfaceTable.Version.MinorVersion));
  return S_OK;
}

extern "C" HRESULT WbioQuerySensorInterface(PWINBIO_SENSOR_INTERFACE* SensorInterface) {
  if (SensorInterface == nullptr) return E_POINTER;
  *SensorInterface = SensorInterfaceSetAttach(&SensorInterfaceTable);
  ADAPTER_TRACE_INFO(2, "WbioQuerySensorInterface: version %u.%u",
                     static_cast<ULONG>(SensorInterfaceTable.Version.MajorVersion),
                     static_cast<ULONG>(SensorInterfaceTable.Version.MinorVersion));
  return S_OK;
}

extern "C" HRESULT WbioQueryStorageInterface(PWINBIO_STORAGE_INTERFACE* StorageInterface) {
  if (StorageInterface == nullptr) return E_POINTER;
  *StorageInterface = &StorageInterfaceTable;
  ADAPTER_TRACE_INFO(3, "WbioQueryStorageInterface: version %u.%u",
                     static_cast<ULONG>(StorageInterfaceTable.Version.MajorVersion),
                     static_cast<ULONG>(StorageInterfaceTable.Version.MinorVersion));
  return S_OK;
}
