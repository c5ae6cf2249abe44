// The storage adapter's members, in the order of the storage interface table. The
// templates live on the device; the adapter keeps the host database file that says whose
// each template is, and keeps it in step with the device's template table.
#pragma once

#include "platform/winbio/WinBioAdapter.h"

HRESULT StorageAdapterAttach(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterDetach(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterClearContext(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterCreateDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId, WINBIO_BIOMETRIC_TYPE Factor,
                                     PWINBIO_UUID Format, LPCWSTR FilePath, LPCWSTR ConnectString,
                                     SIZE_T IndexElementCount, SIZE_T InitialSize);
HRESULT StorageAdapterEraseDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId, LPCWSTR FilePath,
                                    LPCWSTR ConnectString);
HRESULT StorageAdapterOpenDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId, LPCWSTR FilePath,
                                   LPCWSTR ConnectString);
HRESULT StorageAdapterCloseDatabase(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterGetDataFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID Format, PWINBIO_VERSION Version);
HRESULT StorageAdapterGetDatabaseSize(PWINBIO_PIPELINE Pipeline, PSIZE_T AvailableRecordCount,
                                      PSIZE_T TotalRecordCount);
HRESULT StorageAdapterAddRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD RecordContents);
HRESULT StorageAdapterDeleteRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                   WINBIO_BIOMETRIC_SUBTYPE SubFactor);
HRESULT StorageAdapterQueryBySubject(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                     WINBIO_BIOMETRIC_SUBTYPE SubFactor);
HRESULT StorageAdapterQueryByContent(PWINBIO_PIPELINE Pipeline, WINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                     ULONG IndexVector[], SIZE_T IndexElementCount);
HRESULT StorageAdapterGetRecordCount(PWINBIO_PIPELINE Pipeline, PSIZE_T RecordCount);
HRESULT StorageAdapterFirstRecord(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterNextRecord(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterGetCurrentRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD RecordContents);
HRESULT StorageAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                  SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                  PSIZE_T ReceiveDataSize, PULONG OperationStatus);
HRESULT StorageAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                            SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                            PSIZE_T ReceiveDataSize, PULONG OperationStatus);
HRESULT StorageAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType);
HRESULT StorageAdapterPipelineInit(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterActivate(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterDeactivate(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_STORAGE_INFO StorageInfo,
                                        SIZE_T StorageInfoSize);
HRESULT StorageAdapterNotifyDatabaseChange(PWINBIO_PIPELINE Pipeline, BOOL RecordsAdded);
HRESULT StorageAdapterReserved1(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity, PULONGLONG Reserved1,
                                PULONGLONG Reserved2);
HRESULT StorageAdapterReserved2(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity);
HRESULT StorageAdapterUpdateRecordBegin(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                        WINBIO_BIOMETRIC_SUBTYPE SubFactor, PWINBIO_STORAGE_RECORD RecordContents);
HRESULT StorageAdapterUpdateRecordCommit(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD RecordContents);
