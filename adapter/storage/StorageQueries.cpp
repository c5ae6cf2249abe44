// The lookups and the cursor: QueryBySubject and QueryByContent build the result set,
// GetRecordCount, FirstRecord, NextRecord and GetCurrentRecord walk it.
//
// A lookup only reads: a SID that finds nothing is remembered as the owner of the next
// secure-identifier or GUID record, and nothing is deleted on the device or cleared in the
// file because of a lookup (an account's earlier enrolment of a finger is replaced when it
// enrols that finger again, by AddRecord's owner rule).
#include <cstring>

#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "adapter/storage/StorageAdapter.h"
#include "adapter/storage/StorageDevice.h"
#include "adapter/storage/StorageMember.h"
#include "adapter/storage/StorageSteps.h"

namespace {
constexpr GUID kTraceFileGuid = {0xe8f14c27, 0x3a5b, 0x4096, {0xa1, 0xd3, 0x57, 0x2e, 0x0c, 0x9b, 0x46, 0xf8}};

using namespace ferrowyn::storage;

HRESULT QueryBySubject(PWINBIO_PIPELINE pipeline, PWINBIO_IDENTITY identity, WINBIO_BIOMETRIC_SUBTYPE subFactor) {
  if (pipeline == nullptr || identity == nullptr) return E_POINTER;
  StorageContext* c = StorageContextOf(pipeline);
  if (c == nullptr) return WINBIO_E_INVALID_DEVICE_STATE;
  if (FAILED(CheckIdentity(*identity)) || subFactor == 0) return E_INVALIDARG;
  std::memset(c->QueriedSecureId, 0, sizeof c->QueriedSecureId);
  SearchForm form;
  if (FAILED(BuildSearchForm(*identity, c->HashedIdentity != 0, form))) return WINBIO_E_CANCELED;
  ADAPTER_TRACE_INFO(1, "QueryBySubject: identity type %u, %u bytes, digest 0x%08X, sub-factor %u", form.Type,
                     form.Length, TraceDigest(form.Bytes, sizeof form.Bytes), subFactor);
  if (c->QueryCount == 0 && !Loaded(LoadRecords(*c, true))) return WINBIO_E_DATABASE_READ_ERROR;

  c->ConnectFlag = 0;
  EmptyResults(*c);
  if (form.Type == WINBIO_ID_TYPE_SECURE_ID && c->HashedIdentity != 0)
    std::memcpy(c->QueriedSecureId, identity->Value.SecureId, sizeof c->QueriedSecureId);
  const bool anySubFactor = subFactor == WINBIO_SUBTYPE_ANY;
  const auto records = Records(*c);
  for (ULONG j = 0; j < records.size(); ++j) {
    const DatabaseRecord& record = records[j];
    if (!IsUsed(record)) continue;
    bool found = false;
    if (anySubFactor && form.IsWildcard()) {
      found = record.IdentityKind == kIdentityKindSid || record.IdentityKind == kIdentityKindGuid;
    } else if (anySubFactor) {
      found = form.Matches(record);
    } else if (record.SubFactor == subFactor) {
      if (form.Type == WINBIO_ID_TYPE_SID) {
        // Once a secure connect request has reached the driver, SID records of a finger
        // are not reported.
        ReadConnectFlag(*c);
        found = c->ConnectFlag == 0 && form.Matches(record);
      } else {
        found = form.Matches(record);
      }
    }
    if (found) AppendResult(*c, j);
  }
  c->QueryCount += 1;
  ADAPTER_TRACE_INFO(2, "QueryBySubject: query %u, %u results", c->QueryCount, c->ResultCount);
  if (c->ResultCount != 0) return S_OK;
  if (form.Type == WINBIO_ID_TYPE_SID) {
    std::memset(c->OwnerSid, 0, sizeof c->OwnerSid);
    std::memcpy(c->OwnerSid, identity->Value.AccountSid.Data, form.Length);
    c->OwnerSidLength = form.Length;
  }
  return WINBIO_E_DATABASE_NO_RESULTS;
}

HRESULT QueryByContent(PWINBIO_PIPELINE pipeline, WINBIO_BIOMETRIC_SUBTYPE subFactor, ULONG* indexVector,
                       SIZE_T indexElementCount) {
  if (pipeline == nullptr) return E_POINTER;
  StorageContext* c = StorageContextOf(pipeline);
  if (c == nullptr) return WINBIO_E_INVALID_DEVICE_STATE;
  if (subFactor == 0) return E_INVALIDARG;
  if (indexElementCount != c->IndexElementCount) return WINBIO_E_DATABASE_BAD_INDEX_VECTOR;
  if (indexElementCount != 0 && indexVector == nullptr) return E_INVALIDARG;
  UCHAR indexForm[4 * kIndexElementLimit] = {};
  IndexVectorForm({indexVector, indexElementCount}, indexForm);
  if (!Loaded(LoadRecords(*c, true))) return WINBIO_E_DATABASE_CORRUPTED;

  EmptyResults(*c);
  const auto records = Records(*c);
  for (ULONG j = 0; j < records.size(); ++j) {
    const DatabaseRecord& record = records[j];
    if (!IsUsed(record) || (subFactor != WINBIO_SUBTYPE_ANY && record.SubFactor != subFactor)) continue;
    if (indexElementCount != 0 && std::memcmp(record.RecordIndexVector, indexForm, 4 * indexElementCount) != 0)
      continue;
    AppendResult(*c, j);
  }
  ADAPTER_TRACE_INFO(3, "QueryByContent: %u results", c->ResultCount);
  return c->ResultCount != 0 ? S_OK : WINBIO_E_DATABASE_NO_RESULTS;
}

HRESULT GetCurrentRecord(PWINBIO_PIPELINE pipeline, PWINBIO_STORAGE_RECORD contents) {
  if (pipeline == nullptr || contents == nullptr) return E_POINTER;
  StorageContext* c = StorageContextOf(pipeline);
  if (c == nullptr) return WINBIO_E_INVALID_DEVICE_STATE;
  if (c->ResultCount == 0) return WINBIO_E_DATABASE_NO_RESULTS;
  // Past the last result (after NextRecord said so) there is no current record.
  if (c->Cursor >= c->ResultCount) return WINBIO_E_DATABASE_NO_MORE_RECORDS;

  contents->IndexVector = nullptr;
  contents->TemplateBlob = nullptr;
  contents->PayloadBlob = nullptr;
  contents->TemplateBlobSize = 0;
  contents->PayloadBlobSize = 0;
  contents->IndexElementCount = c->IndexElementCount;
  std::memset(&c->CurrentIdentity, 0, sizeof c->CurrentIdentity);

  const ULONG position = c->Results[c->Cursor];
  if (position >= Records(*c).size()) return WINBIO_E_DATABASE_NO_SUCH_RECORD;
  const DatabaseRecord& record = Records(*c)[position];
  // A record deleted since the query named it is not handed out as an empty one.
  if (!IsUsed(record)) return WINBIO_E_DATABASE_NO_SUCH_RECORD;
  if (!IsSoundRecord(record)) return WINBIO_E_DATABASE_CORRUPTED;
  WINBIO_IDENTITY& identity = c->CurrentIdentity;
  identity.Type = record.IdentityKind == kIdentityKindSecureId ? WINBIO_ID_TYPE_SECURE_ID
                  : record.IdentityKind == kIdentityKindGuid   ? WINBIO_ID_TYPE_GUID
                                                               : WINBIO_ID_TYPE_SID;
  ADAPTER_TRACE_INFO(4, "GetCurrentRecord: record %u, identity type %u", position, identity.Type);
  const std::size_t elements = c->IndexElementCount <= kIndexElementLimit ? c->IndexElementCount : 0;
  for (std::size_t i = 0; i < elements; ++i) c->CurrentIndexVector[i] = IndexElementAt(record, i);
  contents->IndexVector = c->CurrentIndexVector;
  contents->SubFactor = record.SubFactor;

  switch (identity.Type) {
    case WINBIO_ID_TYPE_SECURE_ID:
      if (c->HashedIdentity != 0) {
        UCHAR digest[kIdentityWidth] = {};
        if (!HashSecureId(c->QueriedSecureId, digest) || std::memcmp(digest, record.Identity, kIdentityWidth) != 0) {
          ADAPTER_TRACE_INFO(5, "GetCurrentRecord: the remembered secure identifier is not this record's");
          return WINBIO_E_CANCELED;
        }
        std::memcpy(identity.Value.SecureId, c->QueriedSecureId, kIdentityWidth);
      } else {
        std::memcpy(identity.Value.SecureId, record.Identity, kIdentityWidth);
      }
      break;
    case WINBIO_ID_TYPE_GUID:
      identity.Value.TemplateGuid = GuidFromField(record.Identity);
      break;
    default:
      identity.Value.AccountSid.Size = record.IdentityLength;
      std::memcpy(identity.Value.AccountSid.Data, record.Identity, record.IdentityLength);
      break;
  }
  contents->Identity = &identity;
  if (record.TemplateLength != 0) {
    contents->TemplateBlob = const_cast<PUCHAR>(record.Template);
    contents->TemplateBlobSize = record.TemplateLength;
  }
  if (record.PayloadLength != 0) {
    contents->PayloadBlob = const_cast<PUCHAR>(record.Payload);
    contents->PayloadBlobSize = record.PayloadLength;
  }
  ADAPTER_TRACE_INFO(6, "GetCurrentRecord: identity digest 0x%08X, template %u, payload %u bytes",
                     TraceDigest(record.Identity, kIdentityWidth), record.TemplateLength, record.PayloadLength);
  return S_OK;
}

}  // namespace

HRESULT StorageAdapterQueryBySubject(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                     WINBIO_BIOMETRIC_SUBTYPE SubFactor) {
  ADAPTER_TRACE_ENTRY(10, "StorageAdapterQueryBySubject");
  ADAPTER_RETURN(11, "StorageAdapterQueryBySubject",
                 Guarded([&] { return QueryBySubject(Pipeline, Identity, SubFactor); }));
}

HRESULT StorageAdapterQueryByContent(PWINBIO_PIPELINE Pipeline, WINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                     ULONG IndexVector[], SIZE_T IndexElementCount) {
  ADAPTER_TRACE_ENTRY(12, "StorageAdapterQueryByContent");
  ADAPTER_RETURN(13, "StorageAdapterQueryByContent",
                 Guarded([&] { return QueryByContent(Pipeline, SubFactor, IndexVector, IndexElementCount); }));
}

HRESULT StorageAdapterGetRecordCount(PWINBIO_PIPELINE Pipeline, PSIZE_T RecordCount) {
  ADAPTER_TRACE_ENTRY(14, "StorageAdapterGetRecordCount");
  if (Pipeline == nullptr || RecordCount == nullptr) ADAPTER_RETURN(15, "StorageAdapterGetRecordCount", E_POINTER);
  const StorageContext* c = StorageContextOf(Pipeline);
  if (c == nullptr) ADAPTER_RETURN(15, "StorageAdapterGetRecordCount", WINBIO_E_INVALID_DEVICE_STATE);
  *RecordCount = 0;
  if (c->ResultCount == 0) ADAPTER_RETURN(15, "StorageAdapterGetRecordCount", WINBIO_E_DATABASE_NO_RESULTS);
  *RecordCount = c->ResultCount;
  ADAPTER_RETURN(15, "StorageAdapterGetRecordCount", S_OK);
}

HRESULT StorageAdapterFirstRecord(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(16, "StorageAdapterFirstRecord");
  if (Pipeline == nullptr) ADAPTER_RETURN(17, "StorageAdapterFirstRecord", E_POINTER);
  StorageContext* c = StorageContextOf(Pipeline);
  if (c == nullptr) ADAPTER_RETURN(17, "StorageAdapterFirstRecord", WINBIO_E_INVALID_DEVICE_STATE);
  if (c->ResultCount == 0) ADAPTER_RETURN(17, "StorageAdapterFirstRecord", WINBIO_E_DATABASE_NO_RESULTS);
  c->Cursor = 0;
  ADAPTER_RETURN(17, "StorageAdapterFirstRecord", S_OK);
}

HRESULT StorageAdapterNextRecord(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(18, "StorageAdapterNextRecord");
  if (Pipeline == nullptr) ADAPTER_RETURN(19, "StorageAdapterNextRecord", E_POINTER);
  StorageContext* c = StorageContextOf(Pipeline);
  if (c == nullptr) ADAPTER_RETURN(19, "StorageAdapterNextRecord", WINBIO_E_INVALID_DEVICE_STATE);
  if (c->ResultCount == 0) ADAPTER_RETURN(19, "StorageAdapterNextRecord", WINBIO_E_DATABASE_NO_RESULTS);
  // The cursor never runs past one beyond the end, however often it is moved there.
  if (c->Cursor < c->ResultCount) c->Cursor += 1;
  ADAPTER_RETURN(19, "StorageAdapterNextRecord",
                 c->Cursor < c->ResultCount ? S_OK : WINBIO_E_DATABASE_NO_MORE_RECORDS);
}

HRESULT StorageAdapterGetCurrentRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD RecordContents) {
  ADAPTER_TRACE_ENTRY(20, "StorageAdapterGetCurrentRecord");
  ADAPTER_RETURN(21, "StorageAdapterGetCurrentRecord",
                 Guarded([&] { return GetCurrentRecord(Pipeline, RecordContents); }));
}
