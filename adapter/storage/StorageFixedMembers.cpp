// The storage members of fixed behaviour: closing the database handle, the data format,
// the control-unit members, the power and pipeline notifications, the extended
// information and the members the adapter does not support.
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "adapter/storage/StorageAdapter.h"
#include "adapter/storage/StorageContext.h"
#include "adapter/storage/StorageMember.h"
#include "common/MocIoctl.h"

namespace {
constexpr GUID kTraceFileGuid = {0x41c5d8a7, 0xe2b9, 0x4f06, {0x93, 0x5a, 0x6c, 0x0d, 0x28, 0xf1, 0x7e, 0xb4}};
}  // namespace

HRESULT StorageAdapterCloseDatabase(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(1, "StorageAdapterCloseDatabase");
  ADAPTER_RETURN(2, "StorageAdapterCloseDatabase", ferrowyn::storage::WithContext(Pipeline, [&](StorageContext&) {
                   if (Pipeline->StorageHandle != INVALID_HANDLE_VALUE) {
                     CloseHandle(Pipeline->StorageHandle);
                     Pipeline->StorageHandle = INVALID_HANDLE_VALUE;
                   }
                   return S_OK;
                 }));
}

HRESULT StorageAdapterGetDataFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID Format, PWINBIO_VERSION Version) {
  ADAPTER_TRACE_ENTRY(3, "StorageAdapterGetDataFormat");
  if (Pipeline == nullptr || Format == nullptr || Version == nullptr)
    ADAPTER_RETURN(4, "StorageAdapterGetDataFormat", E_POINTER);
  const StorageContext* c = StorageContextOf(Pipeline);
  if (c == nullptr) ADAPTER_RETURN(4, "StorageAdapterGetDataFormat", WINBIO_E_INVALID_DEVICE_STATE);
  *Version = WINBIO_VERSION{1, 3};
  *Format = c->DataFormat;
  ADAPTER_RETURN(4, "StorageAdapterGetDataFormat", S_OK);
}

HRESULT StorageAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                  SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                  PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
  ADAPTER_TRACE_ENTRY(5, "StorageAdapterControlUnit");
  if (Pipeline == nullptr || SendBuffer == nullptr || ReceiveBuffer == nullptr || ReceiveDataSize == nullptr ||
      OperationStatus == nullptr)
    ADAPTER_RETURN(6, "StorageAdapterControlUnit", E_POINTER);
  *ReceiveDataSize = 0;
  *OperationStatus = 0;
  ADAPTER_TRACE_INFO(7, "StorageAdapterControlUnit: code 0x%08X, send %llu, receive %llu", ControlCode,
                     static_cast<ULONGLONG>(SendBufferSize), static_cast<ULONGLONG>(ReceiveBufferSize));
  // Both codes are answered by the adapter's own state: nothing goes to the device.
  if (ControlCode == IOCTL_MOC_GET_DEVICE_PARAMETERS || ControlCode == IOCTL_MOC_GET_HOST_ID)
    ADAPTER_RETURN(6, "StorageAdapterControlUnit", S_OK);
  ADAPTER_RETURN(6, "StorageAdapterControlUnit", E_INVALIDARG);
}

HRESULT StorageAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                            SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                            PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(ControlCode);
  UNREFERENCED_PARAMETER(SendBuffer);
  UNREFERENCED_PARAMETER(SendBufferSize);
  UNREFERENCED_PARAMETER(ReceiveBuffer);
  UNREFERENCED_PARAMETER(ReceiveBufferSize);
  ADAPTER_TRACE_ENTRY(8, "StorageAdapterControlUnitPrivileged");
  if (ReceiveDataSize != nullptr) *ReceiveDataSize = 0;
  if (OperationStatus != nullptr) *OperationStatus = 0;
  ADAPTER_RETURN(9, "StorageAdapterControlUnitPrivileged", E_NOTIMPL);
}

HRESULT StorageAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType) {
  ADAPTER_TRACE_ENTRY(10, "StorageAdapterNotifyPowerChange");
  if (Pipeline == nullptr) ADAPTER_RETURN(11, "StorageAdapterNotifyPowerChange", E_POINTER);
  ADAPTER_RETURN(11, "StorageAdapterNotifyPowerChange", IsAcceptedPowerEvent(PowerEventType) ? S_OK : E_INVALIDARG);
}

HRESULT StorageAdapterPipelineInit(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(12, "StorageAdapterPipelineInit");
  ADAPTER_RETURN(13, "StorageAdapterPipelineInit", Pipeline == nullptr ? E_POINTER : S_OK);
}

HRESULT StorageAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(14, "StorageAdapterPipelineCleanup");
  ADAPTER_RETURN(15, "StorageAdapterPipelineCleanup", Pipeline == nullptr ? E_POINTER : S_OK);
}

HRESULT StorageAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_STORAGE_INFO StorageInfo,
                                        SIZE_T StorageInfoSize) {
  ADAPTER_TRACE_ENTRY(16, "StorageAdapterQueryExtendedInfo");
  if (Pipeline == nullptr || StorageInfo == nullptr) ADAPTER_RETURN(17, "StorageAdapterQueryExtendedInfo", E_POINTER);
  // The record is written whole, so a smaller buffer is refused rather than overrun.
  if (StorageInfoSize < sizeof(WINBIO_EXTENDED_STORAGE_INFO))
    ADAPTER_RETURN(17, "StorageAdapterQueryExtendedInfo", E_INVALIDARG);
  StorageInfo->GenericStorageCapabilities = 0;
  StorageInfo->Factor = WINBIO_TYPE_FINGERPRINT;
  StorageInfo->Specific.Null = 0;
  ADAPTER_RETURN(17, "StorageAdapterQueryExtendedInfo", S_OK);
}

HRESULT StorageAdapterNotifyDatabaseChange(PWINBIO_PIPELINE Pipeline, BOOL RecordsAdded) {
  UNREFERENCED_PARAMETER(Pipeline);
  ADAPTER_TRACE_ENTRY(18, "StorageAdapterNotifyDatabaseChange");
  ADAPTER_TRACE_INFO(19, "StorageAdapterNotifyDatabaseChange: records added %u", static_cast<ULONG>(RecordsAdded));
  ADAPTER_RETURN(20, "StorageAdapterNotifyDatabaseChange", S_OK);
}

HRESULT StorageAdapterReserved1(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity, PULONGLONG Reserved1,
                                PULONGLONG Reserved2) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Identity);
  UNREFERENCED_PARAMETER(Reserved1);
  UNREFERENCED_PARAMETER(Reserved2);
  ADAPTER_TRACE_ENTRY(21, "StorageAdapterReserved1");
  ADAPTER_RETURN(22, "StorageAdapterReserved1", E_NOTIMPL);
}

HRESULT StorageAdapterReserved2(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Identity);
  ADAPTER_TRACE_ENTRY(23, "StorageAdapterReserved2");
  ADAPTER_RETURN(24, "StorageAdapterReserved2", E_NOTIMPL);
}

HRESULT StorageAdapterUpdateRecordBegin(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                        WINBIO_BIOMETRIC_SUBTYPE SubFactor, PWINBIO_STORAGE_RECORD RecordContents) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Identity);
  UNREFERENCED_PARAMETER(SubFactor);
  UNREFERENCED_PARAMETER(RecordContents);
  ADAPTER_TRACE_ENTRY(25, "StorageAdapterUpdateRecordBegin");
  ADAPTER_RETURN(26, "StorageAdapterUpdateRecordBegin", E_NOTIMPL);
}

HRESULT StorageAdapterUpdateRecordCommit(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD RecordContents) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(RecordContents);
  ADAPTER_TRACE_ENTRY(27, "StorageAdapterUpdateRecordCommit");
  ADAPTER_RETURN(28, "StorageAdapterUpdateRecordCommit", E_NOTIMPL);
}
