// The database members: CreateDatabase, EraseDatabase, OpenDatabase with its reconciliation
// against the device's template table, and GetDatabaseSize.
//
// Templates exist only on the device and the file is the only record of whose they are,
// so OpenDatabase changes neither unless both were read whole: a template table that
// cannot be read whole reconciles nothing, and a file that is not whole and sound (or an
// empty one while the device holds this host's templates) fails the open before any
// deletion or rewrite.
#include <cstring>

#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "adapter/storage/Reconcile.h"
#include "adapter/storage/StorageAdapter.h"
#include "adapter/storage/StorageDevice.h"
#include "adapter/storage/StorageMember.h"
#include "adapter/storage/StorageSteps.h"
#include "platform/win32/FileSystem.h"

namespace {
constexpr GUID kTraceFileGuid = {0xd5216b8e, 0x07fc, 0x4391, {0xbe, 0x68, 0x2f, 0x94, 0x1c, 0x5a, 0xe3, 0x07}};

using namespace ferrowyn::storage;

bool HasOwnTemplates(StorageContext& c) {
  const TemplateTableView table(TableBytes(c), c.HostBinding != 0, c.HostId);
  for (std::size_t s = 0; s < table.SlotCount(); ++s) {
    if (table.IsOwn(s)) return true;
  }
  return false;
}

HRESULT CreateDatabase(PWINBIO_PIPELINE pipeline, PWINBIO_UUID databaseId, PWINBIO_UUID format, LPCWSTR filePath,
                       LPCWSTR connectString, SIZE_T indexElementCount) {
  if (pipeline == nullptr || databaseId == nullptr || format == nullptr || filePath == nullptr ||
      connectString == nullptr)
    return E_POINTER;
  if (!HoldingFolderExists(filePath)) {
    ADAPTER_TRACE_ERROR(3, "StorageAdapterCreateDatabase: the folder of the path is missing");
    return WINBIO_E_DATABASE_CANT_CREATE;
  }
  StorageContext* c = StorageContextOf(pipeline);
  if (c == nullptr || pipeline->StorageHandle != INVALID_HANDLE_VALUE) return WINBIO_E_INVALID_DEVICE_STATE;
  // A record holds at most four index elements; a database that needs more cannot exist.
  if (indexElementCount > kIndexElementLimit) {
    ADAPTER_TRACE_ERROR(4, "StorageAdapterCreateDatabase: %llu index elements do not fit a record",
                        static_cast<ULONGLONG>(indexElementCount));
    return WINBIO_E_DATABASE_CANT_CREATE;
  }
  c->IndexElementCount = static_cast<ULONG>(indexElementCount);
  c->DataFormat = *format;
  c->DatabaseId = *databaseId;
  if (QueryPathKind(filePath) != PathKind::Absent) return WINBIO_E_DATABASE_ALREADY_EXISTS;

  // Created new: whatever appears at the path meanwhile is never replaced.
  std::memset(c->Records, 0, c->RecordsSize);
  const DWORD error = RewriteDatabaseFile(filePath, RecordBytes(*c), false);
  if (error == ERROR_ALREADY_EXISTS) return WINBIO_E_DATABASE_ALREADY_EXISTS;
  if (error != ERROR_SUCCESS) {
    ADAPTER_TRACE_ERROR(5, "StorageAdapterCreateDatabase: file not created, error %u", error);
    return WINBIO_E_DATABASE_CANT_CREATE;
  }
  // The new database is the open one: the record members work on it from now on.
  if (!StoreFilePath(*c, filePath)) return E_OUTOFMEMORY;

  if (c->HostBinding != 0) {
    const ULONG read = ReadTemplateTable(*c);
    if (read != 0) {
      ADAPTER_TRACE_ERROR(6, "StorageAdapterCreateDatabase: template table not read: 0x%08X", read);
      return static_cast<HRESULT>(read);
    }
  }
  return static_cast<HRESULT>(PurgeHostTemplates(*c));
}

HRESULT EraseDatabase(PWINBIO_PIPELINE pipeline, PWINBIO_UUID databaseId, LPCWSTR filePath, LPCWSTR connectString) {
  if (pipeline == nullptr || databaseId == nullptr || filePath == nullptr || connectString == nullptr)
    return E_POINTER;
  if (!HoldingFolderExists(filePath)) {
    ADAPTER_TRACE_ERROR(8, "StorageAdapterEraseDatabase: the folder of the path is missing");
    return WINBIO_E_DATABASE_CANT_CREATE;
  }
  StorageContext* c = StorageContextOf(pipeline);
  if (c == nullptr) return WINBIO_E_INVALID_DEVICE_STATE;
  if (std::memcmp(databaseId, &c->DatabaseId, sizeof(GUID)) != 0) {
    ADAPTER_TRACE_ERROR(9, "StorageAdapterEraseDatabase: another database id");
    return WINBIO_E_DATABASE_CORRUPTED;
  }
  if (QueryPathKind(filePath) != PathKind::Absent) {
    if (DeleteFileW(filePath) != TRUE) {
      SetFileAttributesW(filePath, FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(filePath);
    }
  } else {
    ADAPTER_TRACE_INFO(10, "StorageAdapterEraseDatabase: no file at the path");
  }
  if (c->HostBinding != 0) {
    const ULONG read = ReadTemplateTable(*c);
    if (read != 0) return static_cast<HRESULT>(read);
  }
  const ULONG purged = PurgeHostTemplates(*c);
  if (purged != 0) return static_cast<HRESULT>(purged);
  EmptyResults(*c);
  c->Cursor = 0;
  c->QueryCount = 0;
  c->DeleteCount = 0;
  ForgetOwner(*c);
  c->DatabaseId = GUID{};
  c->DataFormat = GUID{};
  return S_OK;
}

HRESULT OpenDatabase(PWINBIO_PIPELINE pipeline, PWINBIO_UUID databaseId, LPCWSTR filePath, LPCWSTR connectString) {
  if (pipeline == nullptr || databaseId == nullptr || filePath == nullptr || connectString == nullptr)
    return E_POINTER;
  if (!HoldingFolderExists(filePath)) {
    ADAPTER_TRACE_ERROR(12, "StorageAdapterOpenDatabase: the folder of the path is missing");
    return WINBIO_E_DATABASE_CANT_CREATE;
  }
  StorageContext* c = StorageContextOf(pipeline);
  if (c == nullptr) return WINBIO_E_INVALID_DEVICE_STATE;
  if (!StoreFilePath(*c, filePath)) return E_OUTOFMEMORY;
  if (QueryPathKind(filePath) == PathKind::Absent) {
    ADAPTER_TRACE_INFO(13, "StorageAdapterOpenDatabase: nothing at the path");
    return WINBIO_E_DATABASE_CANT_FIND;
  }
  const ULONG read = ReadTemplateTable(*c);
  if (read != 0) {
    ADAPTER_TRACE_INFO(14, "StorageAdapterOpenDatabase: template table not read whole (0x%08X), nothing reconciled",
                       read);
    return S_OK;
  }
  // An empty file says "no records" only where the device holds none of this host's
  // templates; anything else may be a file cut short, and would cost every template.
  const DatabaseFileRead loaded = LoadRecords(*c, !HasOwnTemplates(*c));
  if (!Loaded(loaded)) {
    ADAPTER_TRACE_ERROR(15, "StorageAdapterOpenDatabase: database file refused, nothing reconciled");
    return WINBIO_E_DATABASE_CORRUPTED;
  }

  const TemplateTableView table(TableBytes(*c), c->HostBinding != 0, c->HostId);
  const ReconcilePlan plan = PlanReconcile(Records(*c), table);
  ADAPTER_TRACE_INFO(16, "StorageAdapterOpenDatabase: used slots %llu, used records %llu",
                     static_cast<ULONGLONG>(plan.UsedSlots), static_cast<ULONGLONG>(plan.UsedRecords));
  for (const std::uint8_t slot : plan.SlotsToDelete.View()) {
    const ULONG deleted = DeleteSlot(*c, slot);
    if (deleted != 0) return static_cast<HRESULT>(deleted);
  }
  for (const std::uint32_t record : plan.RecordsToClear.View()) {
    ADAPTER_TRACE_INFO(17, "StorageAdapterOpenDatabase: clearing record %u", record);
    ClearRecord(Records(*c)[record]);
  }
  return StoreRecords(*c) == ERROR_SUCCESS ? S_OK : WINBIO_E_DATABASE_CORRUPTED;
}

HRESULT GetDatabaseSize(PWINBIO_PIPELINE pipeline, PSIZE_T available, PSIZE_T total) {
  if (pipeline == nullptr || available == nullptr || total == nullptr) return E_POINTER;
  *available = 0;
  *total = 0;
  StorageContext* c = StorageContextOf(pipeline);
  if (c == nullptr) return WINBIO_E_INVALID_DEVICE_STATE;
  if (!Loaded(LoadRecords(*c, true))) return WINBIO_E_DATABASE_CORRUPTED;
  std::size_t used = 0;
  for (const DatabaseRecord& record : Records(*c)) used += IsUsed(record) ? 1 : 0;
  *total = used;
  *available = c->SlotCount - used;
  return S_OK;
}

}  // namespace

HRESULT StorageAdapterCreateDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId, WINBIO_BIOMETRIC_TYPE Factor,
                                     PWINBIO_UUID Format, LPCWSTR FilePath, LPCWSTR ConnectString,
                                     SIZE_T IndexElementCount, SIZE_T InitialSize) {
  UNREFERENCED_PARAMETER(Factor);
  UNREFERENCED_PARAMETER(InitialSize);
  ADAPTER_TRACE_ENTRY(1, "StorageAdapterCreateDatabase");
  ADAPTER_RETURN(2, "StorageAdapterCreateDatabase", Guarded([&] {
                   return CreateDatabase(Pipeline, DatabaseId, Format, FilePath, ConnectString, IndexElementCount);
                 }));
}

HRESULT StorageAdapterEraseDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId, LPCWSTR FilePath,
                                    LPCWSTR ConnectString) {
  ADAPTER_TRACE_ENTRY(7, "StorageAdapterEraseDatabase");
  ADAPTER_RETURN(11, "StorageAdapterEraseDatabase",
                 Guarded([&] { return EraseDatabase(Pipeline, DatabaseId, FilePath, ConnectString); }));
}

HRESULT StorageAdapterOpenDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId, LPCWSTR FilePath,
                                   LPCWSTR ConnectString) {
  ADAPTER_TRACE_ENTRY(18, "StorageAdapterOpenDatabase");
  ADAPTER_RETURN(19, "StorageAdapterOpenDatabase",
                 Guarded([&] { return OpenDatabase(Pipeline, DatabaseId, FilePath, ConnectString); }));
}

HRESULT StorageAdapterGetDatabaseSize(PWINBIO_PIPELINE Pipeline, PSIZE_T AvailableRecordCount,
                                      PSIZE_T TotalRecordCount) {
  ADAPTER_TRACE_ENTRY(20, "StorageAdapterGetDatabaseSize");
  ADAPTER_RETURN(21, "StorageAdapterGetDatabaseSize",
                 Guarded([&] { return GetDatabaseSize(Pipeline, AvailableRecordCount, TotalRecordCount); }));
}
