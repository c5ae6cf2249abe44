// StorageContext: the storage adapter's record of one pipeline, allocated zero-filled by
// Attach and freed by Detach. It lives at global scope because the pipeline names it.
//
// `TemplateTable` holds the device's template table as last read, `Records` the database
// records as last read or built, `Results` the result set (record indices, ascending, each
// at most once, so it never holds more than `SlotCount` entries and is allocated whole at
// Attach). The buffers are the context's own and freed with it.
#pragma once

#include <cstdint>
#include <span>

#include "adapter/deviceio/CMocDeviceHandle.h"
#include "adapter/storage/DatabaseRecord.h"
#include "platform/winbio/WinBioAdapter.h"

struct StorageContext {
  CMocDeviceHandle* DeviceHandle;  // owned; its handle source is the pipeline
  GUID DatabaseId;
  GUID DataFormat;
  PWSTR FilePath;                  // owned copy of the path OpenDatabase (or CreateDatabase) was given
  ULONG IndexElementCount;
  ULONG ResultCount;
  ULONG Cursor;
  ULONG QueryCount;
  ULONG ConnectFlag;
  ULONG DeleteCount;
  WINBIO_IDENTITY CurrentIdentity;
  UCHAR QueriedSecureId[32];
  PULONG Results;                  // owned, room for SlotCount entries
  UCHAR OwnerSid[ferrowyn::storage::kOwnerWidth];
  ULONG OwnerSidLength;
  ULONG HostBinding;
  ULONG HashedIdentity;
  UCHAR HostId[16];
  ULONG SlotCount;
  PUCHAR TemplateTable;            // owned
  ULONG TemplateTableSize;
  PUCHAR Records;                  // owned
  ULONG RecordsSize;
  ULONG CurrentIndexVector[ferrowyn::storage::kIndexElementLimit];
};

inline StorageContext* StorageContextOf(PWINBIO_PIPELINE pipeline) { return pipeline->StorageContext; }

namespace ferrowyn::storage {

inline std::span<std::uint8_t> RecordBytes(StorageContext& c) { return {c.Records, c.RecordsSize}; }
inline std::span<DatabaseRecord> Records(StorageContext& c) { return RecordsOf(RecordBytes(c)); }
inline std::span<std::uint8_t> TableBytes(StorageContext& c) { return {c.TemplateTable, c.TemplateTableSize}; }

// Empties the result set (the cursor is the caller's to reset).
void EmptyResults(StorageContext& c);
void AppendResult(StorageContext& c, ULONG recordIndex);
// Zeroes the first OwnerSidLength bytes of OwnerSid; the length stays.
void ForgetOwner(StorageContext& c);

}  // namespace ferrowyn::storage
