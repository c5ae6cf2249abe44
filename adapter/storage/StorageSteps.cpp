// The shared storage steps (see StorageSteps.h).
#include "adapter/storage/StorageSteps.h"

#include <cstring>

#include "adapter/deviceio/Payloads.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "adapter/storage/StorageDevice.h"
#include "adapter/storage/TemplateTable.h"
#include "platform/base/Utf16.h"

namespace {
constexpr GUID kTraceFileGuid = {0x7e0a3f95, 0xc148, 0x4d2b, {0x86, 0xf9, 0x3b, 0x52, 0xe7, 0x10, 0xa4, 0xc8}};
}  // namespace

namespace ferrowyn::storage {

DatabaseFileRead LoadRecords(StorageContext& c, bool emptyIsFree) {
  if (c.FilePath == nullptr) {
    std::memset(c.Records, 0, c.RecordsSize);
    return DatabaseFileRead::Missing;
  }
  DatabaseFileRead outcome = ReadDatabaseFile(c.FilePath, RecordBytes(c));
  if (outcome == DatabaseFileRead::Empty) outcome = emptyIsFree ? DatabaseFileRead::Read : DatabaseFileRead::Corrupted;
  if (outcome != DatabaseFileRead::Read)
    ADAPTER_TRACE_ERROR(1, "database file not read: outcome %u", static_cast<ULONG>(outcome));
  return outcome;
}

DWORD StoreRecords(StorageContext& c) {
  if (c.FilePath == nullptr) return ERROR_PATH_NOT_FOUND;
  const DWORD error = RewriteDatabaseFile(c.FilePath, RecordBytes(c));
  if (error != ERROR_SUCCESS) ADAPTER_TRACE_ERROR(2, "database file not written, error %u", error);
  return error;
}

ULONG PurgeHostTemplates(StorageContext& c, bool reportAllSlotFailure) {
  if (c.HostBinding == 0) {
    const ULONG result = DeleteSlot(c, kAllTemplateSlots);
    if (result == 0 || reportAllSlotFailure) return result;
    ADAPTER_TRACE_INFO(3, "deleting every template failed: 0x%08X, ignored", result);
    return 0;
  }
  const TemplateTableView table(TableBytes(c), true, c.HostId);
  for (std::size_t s = 0; s < table.SlotCount(); ++s) {
    if (!table.IsOwn(s)) continue;
    const ULONG result = DeleteSlot(c, static_cast<UCHAR>(s));
    if (result != 0) return result;
  }
  return 0;
}

bool StoreFilePath(StorageContext& c, LPCWSTR path) {
  const std::size_t length = text::WideLength(path);
  auto* copy = static_cast<PWSTR>(AdapterHeapAlloc((length + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return false;
  std::memcpy(copy, path, length * sizeof(WCHAR));
  if (c.FilePath != nullptr) AdapterHeapFree(c.FilePath);
  c.FilePath = copy;
  return true;
}

}  // namespace ferrowyn::storage
