// Storage Attach and Detach, and the members that reset parts of the context between
// operations (ClearContext, Activate, Deactivate).
//
// Attach reads the device's parameters once: the slot count fixes the shape of the
// database file, so a failed read fails Attach instead of going on with a guessed shape
// whose rewrite would drop or misread records.
#include <cstring>

#include "adapter/deviceio/DeviceRequest.h"
#include "adapter/deviceio/MocRequests.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "adapter/storage/StorageAdapter.h"
#include "adapter/storage/StorageContext.h"
#include "adapter/storage/StorageMember.h"
#include "adapter/storage/TemplateTable.h"
#include "common/MocIoctl.h"

namespace {
constexpr GUID kTraceFileGuid = {0x9b47e2c1, 0x6d30, 0x4a85, {0xa2, 0x7f, 0x14, 0xc8, 0x5e, 0x93, 0x0b, 0x6d}};

using namespace ferrowyn::storage;

void ReleaseContext(StorageContext* c) {
  if (c->Results != nullptr) AdapterHeapFree(c->Results);
  if (c->TemplateTable != nullptr) AdapterHeapFree(c->TemplateTable);
  if (c->Records != nullptr) AdapterHeapFree(c->Records);
  if (c->FilePath != nullptr) AdapterHeapFree(c->FilePath);
  MocDeviceHandleDestroy(c->DeviceHandle);
  AdapterHeapFree(c);
}

// Room for `size` bytes, at least one, so an empty database still has a buffer.
PUCHAR AllocateBuffer(std::size_t size) { return static_cast<PUCHAR>(AdapterHeapAlloc(size == 0 ? 1 : size)); }

HRESULT Attach(PWINBIO_PIPELINE pipeline) {
  if (pipeline == nullptr) return E_POINTER;
  if (pipeline->StorageContext != nullptr || pipeline->StorageHandle != INVALID_HANDLE_VALUE)
    return WINBIO_E_INVALID_DEVICE_STATE;
  auto* c = static_cast<StorageContext*>(AdapterHeapAlloc(sizeof(StorageContext)));
  if (c == nullptr) return E_OUTOFMEMORY;
  c->OwnerSidLength = kOwnerWidth;

  ferrowyn::moc::DeviceParameters parameters{};
  DWORD error = ERROR_SUCCESS;
  if (!SendDeviceRequest(pipeline, IOCTL_MOC_GET_DEVICE_PARAMETERS, nullptr, 0, &parameters, sizeof parameters,
                         &error)) {
    ADAPTER_TRACE_ERROR(4, "StorageAdapterAttach: device parameters not read, error %u", error);
    ReleaseContext(c);
    return AdapterHresultFromWin32(error);
  }
  c->SlotCount = parameters.TemplateSlotCount;
  c->HostBinding = parameters.SlotFormat != 0 ? 1 : 0;
  c->HashedIdentity = parameters.IdentityHashing != 0 ? 1 : 0;
  if (c->HostBinding != 0) {
    c->TemplateTableSize = c->SlotCount * static_cast<ULONG>(kHostBoundSlotSize);
    if (!SendDeviceRequest(pipeline, IOCTL_MOC_GET_HOST_ID, nullptr, 0, c->HostId, sizeof c->HostId, &error)) {
      ADAPTER_TRACE_ERROR(5, "StorageAdapterAttach: host id not read, error %u", error);
      ReleaseContext(c);
      return AdapterHresultFromWin32(error);
    }
    ADAPTER_TRACE_INFO(6, "StorageAdapterAttach: host id digest 0x%08X", TraceDigest(c->HostId, sizeof c->HostId));
  } else {
    c->TemplateTableSize = c->SlotCount * static_cast<ULONG>(kSlotSize);
  }
  ADAPTER_TRACE_INFO(7, "StorageAdapterAttach: slots %u, host binding %u, hashed identities %u", c->SlotCount,
                     c->HostBinding, c->HashedIdentity);
  c->RecordsSize = c->SlotCount * static_cast<ULONG>(kDatabaseRecordSize);
  c->TemplateTable = AllocateBuffer(c->TemplateTableSize);
  c->Records = AllocateBuffer(c->RecordsSize);
  c->Results = static_cast<PULONG>(AdapterHeapAlloc(sizeof(ULONG) * (c->SlotCount == 0 ? 1 : c->SlotCount)));
  if (c->TemplateTable == nullptr || c->Records == nullptr || c->Results == nullptr) {
    ADAPTER_TRACE_ERROR(8, "StorageAdapterAttach: no memory for the table, records or results");
    ReleaseContext(c);
    return E_OUTOFMEMORY;
  }
  MocDeviceHandleCreate(pipeline, &c->DeviceHandle);
  if (c->DeviceHandle == nullptr) {
    ADAPTER_TRACE_ERROR(9, "StorageAdapterAttach: no memory for the device object");
    ReleaseContext(c);
    return E_OUTOFMEMORY;
  }
  pipeline->StorageContext = c;
  return S_OK;
}

}  // namespace

HRESULT StorageAdapterAttach(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(1, "StorageAdapterAttach");
  ADAPTER_TRACE_BUILD_TIME(2, "StorageAdapterAttach");
  ADAPTER_RETURN(3, "StorageAdapterAttach", Guarded([&] { return Attach(Pipeline); }));
}

HRESULT StorageAdapterDetach(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(10, "StorageAdapterDetach");
  if (Pipeline == nullptr) ADAPTER_RETURN(11, "StorageAdapterDetach", E_POINTER);
  StorageContext* c = StorageContextOf(Pipeline);
  if (c == nullptr) ADAPTER_RETURN(11, "StorageAdapterDetach", WINBIO_E_INVALID_DEVICE_STATE);
  ReleaseContext(c);
  Pipeline->StorageContext = nullptr;
  Pipeline->StorageHandle = INVALID_HANDLE_VALUE;  // never opened by the adapter, so not closed here
  ADAPTER_RETURN(11, "StorageAdapterDetach", S_OK);
}

HRESULT StorageAdapterClearContext(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(12, "StorageAdapterClearContext");
  if (Pipeline == nullptr) ADAPTER_RETURN(13, "StorageAdapterClearContext", E_POINTER);
  StorageContext* c = StorageContextOf(Pipeline);
  if (c == nullptr) ADAPTER_RETURN(13, "StorageAdapterClearContext", WINBIO_E_INVALID_DEVICE_STATE);
  EmptyResults(*c);
  c->Cursor = 0;
  c->DeleteCount = 0;
  ADAPTER_RETURN(13, "StorageAdapterClearContext", S_OK);
}

HRESULT StorageAdapterActivate(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(14, "StorageAdapterActivate");
  if (Pipeline == nullptr) ADAPTER_RETURN(15, "StorageAdapterActivate", E_POINTER);
  StorageContext* c = StorageContextOf(Pipeline);
  if (c == nullptr) ADAPTER_RETURN(15, "StorageAdapterActivate", WINBIO_E_INVALID_DEVICE_STATE);
  c->IndexElementCount = 0;
  EmptyResults(*c);
  c->Cursor = 0;
  c->QueryCount = 0;
  c->DeleteCount = 0;
  ForgetOwner(*c);
  c->DatabaseId = GUID{};
  c->DataFormat = GUID{};
  ADAPTER_RETURN(15, "StorageAdapterActivate", S_OK);
}

HRESULT StorageAdapterDeactivate(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(16, "StorageAdapterDeactivate");
  if (Pipeline == nullptr) ADAPTER_RETURN(17, "StorageAdapterDeactivate", E_POINTER);
  StorageContext* c = StorageContextOf(Pipeline);
  if (c == nullptr) ADAPTER_RETURN(17, "StorageAdapterDeactivate", WINBIO_E_INVALID_DEVICE_STATE);
  c->DeleteCount = 0;
  EmptyResults(*c);
  ADAPTER_RETURN(17, "StorageAdapterDeactivate", S_OK);
}
