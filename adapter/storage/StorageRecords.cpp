// The members that change records: AddRecord, with the owner rule that replaces an
// account's earlier enrolment of the same finger, and DeleteRecord.
//
// Both decide everything before they change anything, and change the device only in the
// order that keeps a failure recoverable: AddRecord writes the file first and deletes the
// replaced templates afterwards (a template left behind is an orphan that the next
// OpenDatabase removes); DeleteRecord deletes the templates first and writes the file only
// when every deletion succeeded, so a failure is reported with the file as it was.
#include <cstring>

#include "adapter/deviceio/Payloads.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "adapter/storage/Reconcile.h"
#include "adapter/storage/StorageAdapter.h"
#include "adapter/storage/StorageDevice.h"
#include "adapter/storage/StorageMember.h"
#include "adapter/storage/StorageSteps.h"

namespace {
constexpr GUID kTraceFileGuid = {0x5c93a0d4, 0xb71e, 0x4e2f, {0x9d, 0x06, 0x81, 0x4b, 0xf3, 0x2a, 0x6c, 0xe5}};

using namespace ferrowyn::storage;

void TraceForm(const SearchForm& form) {
  ADAPTER_TRACE_INFO(1, "identity type %u, %u bytes, digest 0x%08X", form.Type, form.Length,
                     TraceDigest(form.Bytes, sizeof form.Bytes));
}

// The remembered owner, when there is one to match: a non-zero SID of 1 to 28 bytes.
bool HasOwner(const StorageContext& c) {
  if (c.OwnerSidLength == 0 || c.OwnerSidLength > kOwnerWidth) return false;
  for (ULONG i = 0; i < c.OwnerSidLength; ++i) {
    if (c.OwnerSid[i] != 0) return true;
  }
  return false;
}

bool OwnedByRememberedOwner(const StorageContext& c, const DatabaseRecord& record) {
  return record.OwnerLength == c.OwnerSidLength && std::memcmp(record.Owner, c.OwnerSid, c.OwnerSidLength) == 0;
}

// The owner rule: the remembered owner's used records of this finger whose template this
// host holds are replaced by the new enrolment. Collects those records and their slots;
// changes nothing.
void PlanReplacement(StorageContext& c, UCHAR subFactor, IndexList<std::uint32_t>& records,
                     IndexList<std::uint8_t>& slots) {
  if (!HasOwner(c)) return;
  bool tableRead = false;
  const auto all = Records(c);
  for (std::size_t j = 0; j < all.size(); ++j) {
    const DatabaseRecord& record = all[j];
    if (!IsUsed(record) || record.SubFactor != subFactor || !OwnedByRememberedOwner(c, record)) continue;
    if (!tableRead) {
      const ULONG read = ReadTemplateTable(c);
      if (read != 0) {
        ADAPTER_TRACE_INFO(2, "owner rule: template table not read (0x%08X), nothing replaced", read);
        return;
      }
      tableRead = true;
    }
    const TemplateTableView table(TableBytes(c), c.HostBinding != 0, c.HostId);
    bool backed = false;
    for (std::size_t k = 0; k < table.SlotCount(); ++k) {
      if (table.IsOwn(k) && table.Describes(k, record) && slots.Count < slots.Items.size()) {
        slots.Add(static_cast<std::uint8_t>(k));
        backed = true;
      }
    }
    if (backed) records.Add(static_cast<std::uint32_t>(j));
  }
}

bool Contains(const IndexList<std::uint32_t>& list, std::uint32_t value) {
  for (const std::uint32_t item : list.View()) {
    if (item == value) return true;
  }
  return false;
}

void FillRecord(const StorageContext& c, const WINBIO_STORAGE_RECORD& contents, const SearchForm& form,
                DatabaseRecord& record) {
  ClearRecord(record);
  record.InUse = 1;
  record.SubFactor = contents.SubFactor;
  record.IdentityKind = IdentityKindOf(form.Type);
  if (form.IsWildcard()) return;  // no identity, owner, index, template or payload
  record.IdentityLength = static_cast<UCHAR>(form.Length);
  std::memcpy(record.Identity, form.Bytes, kIdentityWidth);
  if (form.Type == WINBIO_ID_TYPE_SID) {
    record.OwnerLength = static_cast<UCHAR>(form.Length);
    std::memcpy(record.Owner, form.Bytes, form.Length);
  } else {
    const ULONG ownerLength = c.OwnerSidLength <= kOwnerWidth ? c.OwnerSidLength : kOwnerWidth;
    record.OwnerLength = static_cast<UCHAR>(ownerLength);
    std::memcpy(record.Owner, c.OwnerSid, ownerLength);
  }
  if (contents.IndexElementCount != 0) {
    record.RecordIndexCount = static_cast<UCHAR>(contents.IndexElementCount);
    IndexVectorForm({contents.IndexVector, contents.IndexElementCount}, record.RecordIndexVector);
  }
  if (contents.TemplateBlobSize != 0) {
    record.TemplateLength = static_cast<UCHAR>(contents.TemplateBlobSize);
    std::memcpy(record.Template, contents.TemplateBlob, contents.TemplateBlobSize);
  }
  if (contents.PayloadBlobSize != 0) {
    record.PayloadLength = static_cast<UCHAR>(contents.PayloadBlobSize);
    std::memcpy(record.Payload, contents.PayloadBlob, contents.PayloadBlobSize);
  }
}

HRESULT AddRecord(PWINBIO_PIPELINE pipeline, PWINBIO_STORAGE_RECORD contents) {
  if (pipeline == nullptr || contents == nullptr) return E_POINTER;
  StorageContext* c = StorageContextOf(pipeline);
  if (c == nullptr) return WINBIO_E_INVALID_DEVICE_STATE;
  if (contents->Identity == nullptr) return E_POINTER;
  if (FAILED(CheckIdentity(*contents->Identity))) return E_INVALIDARG;
  if ((contents->TemplateBlobSize != 0 && contents->TemplateBlob == nullptr) ||
      (contents->PayloadBlobSize != 0 && contents->PayloadBlob == nullptr))
    return E_INVALIDARG;
  if (contents->IndexElementCount != c->IndexElementCount) return WINBIO_E_DATABASE_BAD_INDEX_VECTOR;
  if (contents->IndexElementCount != 0 && contents->IndexVector == nullptr) return E_INVALIDARG;
  // The record's fields are the limits: a longer blob would run into the next record.
  if (contents->TemplateBlobSize > kTemplateWidth || contents->PayloadBlobSize > kPayloadWidth) return E_INVALIDARG;

  SearchForm form;
  if (FAILED(BuildSearchForm(*contents->Identity, c->HashedIdentity != 0, form))) return WINBIO_E_CANCELED;
  TraceForm(form);
  ADAPTER_TRACE_INFO(3, "AddRecord: sub-factor %u, index elements %llu, template %llu, payload %llu bytes",
                     contents->SubFactor, static_cast<ULONGLONG>(contents->IndexElementCount),
                     static_cast<ULONGLONG>(contents->TemplateBlobSize),
                     static_cast<ULONGLONG>(contents->PayloadBlobSize));

  if (!Loaded(LoadRecords(*c, false))) return WINBIO_E_DATABASE_CORRUPTED;
  const auto records = Records(*c);
  std::size_t used = 0;
  for (const DatabaseRecord& record : records) used += IsUsed(record) ? 1 : 0;
  ADAPTER_TRACE_INFO(4, "AddRecord: %llu of %u records used", static_cast<ULONGLONG>(used), c->SlotCount);
  if (used == c->SlotCount) return WINBIO_E_DATABASE_FULL;

  IndexList<std::uint32_t> replaced;
  IndexList<std::uint8_t> replacedSlots;
  const bool anySubFactor = contents->SubFactor == WINBIO_SUBTYPE_ANY;
  if (!anySubFactor && form.Type == WINBIO_ID_TYPE_SECURE_ID)
    PlanReplacement(*c, contents->SubFactor, replaced, replacedSlots);
  if (!form.IsWildcard()) {
    for (std::uint32_t j = 0; j < records.size(); ++j) {
      const DatabaseRecord& record = records[j];
      if (!IsUsed(record) || Contains(replaced, j)) continue;
      if (!anySubFactor && record.SubFactor != contents->SubFactor) continue;
      if (form.Matches(record)) return WINBIO_E_DUPLICATE_ENROLLMENT;
    }
  }

  for (const std::uint32_t j : replaced.View()) {
    ADAPTER_TRACE_INFO(5, "AddRecord: record %u replaced by the owner's new enrolment", j);
    ClearRecord(records[j]);
  }
  DatabaseRecord* target = nullptr;
  for (DatabaseRecord& record : records) {
    if (record.InUse == 0) {
      target = &record;
      break;
    }
  }
  if (target == nullptr) {
    ADAPTER_TRACE_ERROR(6, "AddRecord: no free record");
    LoadRecords(*c, false);
    return WINBIO_E_DEVICE_FAILURE;
  }
  FillRecord(*c, *contents, form, *target);
  if (StoreRecords(*c) != ERROR_SUCCESS) {
    LoadRecords(*c, false);  // memory follows the file, which kept the earlier records
    return WINBIO_E_DATABASE_CORRUPTED;
  }
  // The replaced templates go only now that the file no longer names them.
  for (const std::uint8_t slot : replacedSlots.View()) DeleteSlot(*c, slot);
  return S_OK;
}

HRESULT DeleteRecord(PWINBIO_PIPELINE pipeline, PWINBIO_IDENTITY identity, WINBIO_BIOMETRIC_SUBTYPE subFactor) {
  if (pipeline == nullptr || identity == nullptr) return E_POINTER;
  StorageContext* c = StorageContextOf(pipeline);
  if (c == nullptr) return WINBIO_E_INVALID_DEVICE_STATE;
  if (FAILED(CheckIdentity(*identity)) || subFactor == 0) return E_INVALIDARG;
  SearchForm form;
  if (FAILED(BuildSearchForm(*identity, c->HashedIdentity != 0, form))) return WINBIO_E_CANCELED;
  TraceForm(form);

  // File and table are read at every call: a table kept from an earlier call may name a
  // slot that has been enrolled again since, for someone else.
  const bool everything = form.IsWildcard() && subFactor == WINBIO_SUBTYPE_ANY;
  if (!Loaded(LoadRecords(*c, everything))) return WINBIO_E_DATABASE_CORRUPTED;
  const ULONG read = ReadTemplateTable(*c);
  if (read != 0) {
    ADAPTER_TRACE_ERROR(7, "DeleteRecord: template table not read: 0x%08X, nothing deleted", read);
    return static_cast<HRESULT>(read);
  }
  c->DeleteCount += 1;

  if (everything) {
    const ULONG purged = PurgeHostTemplates(*c, true);
    if (purged != 0) return static_cast<HRESULT>(purged);
    std::memset(c->Records, 0, c->RecordsSize);
    // Every record free, written whole: an empty file would look like a file cut short.
    return StoreRecords(*c) == ERROR_SUCCESS ? S_OK : WINBIO_E_DATABASE_CORRUPTED;
  }

  const bool anySubFactor = subFactor == WINBIO_SUBTYPE_ANY;
  std::size_t cleared = 0;
  for (std::size_t j = 0; j < Records(*c).size(); ++j) {
    DatabaseRecord& record = Records(*c)[j];
    if (!IsUsed(record) || (!anySubFactor && record.SubFactor != subFactor) || !form.Matches(record)) continue;
    ADAPTER_TRACE_INFO(8, "DeleteRecord: clearing record %llu, sub-factor %u", static_cast<ULONGLONG>(j),
                       record.SubFactor);
    ClearRecord(record);
    ++cleared;
  }
  const TemplateTableView table(TableBytes(*c), c->HostBinding != 0, c->HostId);
  std::size_t deleted = 0;
  for (std::size_t k = 0; k < table.SlotCount(); ++k) {
    if (!table.IsOwn(k) || (!anySubFactor && table.SubFactor(k) != subFactor) || !form.Matches(table, k)) continue;
    const ULONG result = DeleteSlot(*c, static_cast<UCHAR>(k));
    if (result != 0) {
      LoadRecords(*c, false);  // the file still names every record; so does memory again
      return static_cast<HRESULT>(result);
    }
    ++deleted;
  }
  ADAPTER_TRACE_INFO(9, "DeleteRecord: %llu records cleared, %llu slots deleted", static_cast<ULONGLONG>(cleared),
                     static_cast<ULONGLONG>(deleted));
  if (cleared == 0) return WINBIO_E_DATABASE_NO_SUCH_RECORD;
  return StoreRecords(*c) == ERROR_SUCCESS ? S_OK : WINBIO_E_DATABASE_CORRUPTED;
}

}  // namespace

HRESULT StorageAdapterAddRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD RecordContents) {
  ADAPTER_TRACE_ENTRY(10, "StorageAdapterAddRecord");
  ADAPTER_RETURN(11, "StorageAdapterAddRecord", Guarded([&] { return AddRecord(Pipeline, RecordContents); }));
}

HRESULT StorageAdapterDeleteRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                   WINBIO_BIOMETRIC_SUBTYPE SubFactor) {
  ADAPTER_TRACE_ENTRY(12, "StorageAdapterDeleteRecord");
  ADAPTER_RETURN(13, "StorageAdapterDeleteRecord",
                 Guarded([&] { return DeleteRecord(Pipeline, Identity, SubFactor); }));
}
