// The end of an enrolment: the chip's duplicate check, and the commit.
//
// The duplicate check asks the chip whether the finger under enrolment is enrolled already,
// under whatever identity; the commit then runs in a fixed order: a scan of the chip's
// template table for the identity and sub-factor being enrolled (on a host-bound chip only
// this host's templates count), the storage adapter's record, and only then the chip's own
// commit, so the chip never holds a template the database does not describe.
//
// Two outcomes are kept from turning into a wrong enrolment: a finger the duplicate check
// found is never committed under another identity (the commit is refused until a new
// enrolment is opened), and a chip commit that fails takes the record just stored back out,
// so the enrolment can be committed again and no record names a template that is not there.
#include <cstring>

#include "adapter/deviceio/DeviceRequest.h"
#include "adapter/deviceio/IdentityField.h"
#include "adapter/deviceio/MocRequests.h"
#include "adapter/engine/EngineAdapter.h"
#include "adapter/engine/EngineContext.h"
#include "adapter/engine/EnrollmentTable.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "adapter/storage/SearchForm.h"

namespace {
constexpr GUID kTraceFileGuid = {0x2f8b61d9, 0xc47e, 0x4a35, {0x8e, 0x90, 0x16, 0xd4, 0x7b, 0x2c, 0xa5, 0x3e}};

constexpr std::size_t kHostIdSize = sizeof(ferrowyn::moc::HostId);
constexpr UCHAR kHostIdFill = 0xDD;
// The longest SID an identity field holds with room to tell accounts apart; longer or empty
// ones name no enrolment the chip could have.
constexpr ULONG kLongestAccountSid = kAccountSidFieldSize;

bool IsCommittableIdentity(const WINBIO_IDENTITY& identity) {
  switch (identity.Type) {
    case WINBIO_ID_TYPE_WILDCARD:
      return identity.Value.Wildcard == WINBIO_IDENTITY_WILDCARD;
    case WINBIO_ID_TYPE_GUID:
    case WINBIO_ID_TYPE_SECURE_ID:
      return true;
    case WINBIO_ID_TYPE_SID:
      return identity.Value.AccountSid.Size != 0 && identity.Value.AccountSid.Size <= kLongestAccountSid;
    default:
      return false;
  }
}

// The bytes a secure identifier is compared by: its SHA-256 when the chip hashes, else
// itself. False when the digest cannot be computed.
bool SecureIdCompareForm(const EngineContext& context, const WINBIO_IDENTITY& identity, UCHAR* form) {
  if (context.HashedIdentity == 0) {
    std::memcpy(form, identity.Value.SecureId, WINBIO_SECURE_ID_SIZE);
    return true;
  }
  return ferrowyn::storage::HashSecureId(identity.Value.SecureId, form);
}

// The duplicate scan: S_OK, WINBIO_E_DUPLICATE_ENROLLMENT, or WINBIO_E_CANCELED when a
// digest cannot be computed. Wildcard and GUID identities are never duplicates here.
HRESULT ScanForDuplicate(const EngineContext& context, const WINBIO_IDENTITY& identity, UCHAR subFactor,
                         const UCHAR* hostId) {
  UCHAR form[WINBIO_SECURE_ID_SIZE] = {};
  ULONG length = 0;
  if (identity.Type == WINBIO_ID_TYPE_SECURE_ID) {
    if (!SecureIdCompareForm(context, identity, form)) return WINBIO_E_CANCELED;
    length = WINBIO_SECURE_ID_SIZE;
  } else if (identity.Type == WINBIO_ID_TYPE_SID) {
    length = identity.Value.AccountSid.Size;
    std::memcpy(form, identity.Value.AccountSid.Data, length);
  } else {
    return S_OK;
  }
  // Used slots of this sub-factor holding these identity bytes, whatever kind the slot
  // names; on a host-bound chip only this host's.
  const auto table = ferrowyn::engine::TableView(context, hostId);
  for (std::size_t i = 0; i < table.SlotCount(); ++i) {
    if (!table.IsOwn(i) || table.SubFactor(i) != subFactor) continue;
    if (std::memcmp(table.Identity(i), form, length) == 0) {
      ADAPTER_TRACE_INFO(1, "EngineAdapterCommitEnrollment: slot %u already holds the identity", static_cast<ULONG>(i));
      return WINBIO_E_DUPLICATE_ENROLLMENT;
    }
  }
  return S_OK;
}

// The identity as the chip and the database know it: a secure identifier by its digest
// (never its bytes), a SID by its bytes, a GUID in its big-endian form.
void TraceIdentity(const WINBIO_IDENTITY& identity) {
  if (identity.Type == WINBIO_ID_TYPE_SECURE_ID) {
    const IdentityField digest = HashedSecureId(identity.Value.SecureId);
    TraceHexDump(digest.Bytes, sizeof(digest.Bytes));
  } else if (identity.Type == WINBIO_ID_TYPE_SID) {
    TraceHexDump(identity.Value.AccountSid.Data, static_cast<LONG>(identity.Value.AccountSid.Size));
  } else if (identity.Type == WINBIO_ID_TYPE_GUID) {
    IdentityField field{};
    IdentityFieldFromIdentity(identity, false, field);
    TraceHexDump(field.Bytes, static_cast<LONG>(sizeof(GUID)));
  }
}

HRESULT StoreRecord(PWINBIO_PIPELINE pipeline, PWINBIO_IDENTITY identity, UCHAR subFactor, PUCHAR payload,
                    SIZE_T payloadSize) {
  if (pipeline->StorageInterface == nullptr) return E_POINTER;
  if (pipeline->StorageInterface->AddRecord == nullptr) return E_NOTIMPL;
  WINBIO_STORAGE_RECORD record{};
  record.Identity = identity;
  record.SubFactor = subFactor;
  record.IndexVector = nullptr;
  record.IndexElementCount = 0;
  record.TemplateBlob = nullptr;
  record.TemplateBlobSize = 0;
  record.PayloadBlob = payload;
  record.PayloadBlobSize = payloadSize;
  return pipeline->StorageInterface->AddRecord(pipeline, &record);
}

// After a failed chip commit: the record just stored names a template the chip does not
// hold. It goes again for the identities whose slots the scan has just looked through
// (no slot of this host holds them under this sub-factor, so the deletion touches none);
// a wildcard or GUID record stays until the next database open pairs it with nothing.
void TakeBackRecord(PWINBIO_PIPELINE pipeline, PWINBIO_IDENTITY identity, UCHAR subFactor) {
  if (identity->Type != WINBIO_ID_TYPE_SID && identity->Type != WINBIO_ID_TYPE_SECURE_ID) return;
  if (pipeline->StorageInterface == nullptr || pipeline->StorageInterface->DeleteRecord == nullptr) return;
  const HRESULT removed = pipeline->StorageInterface->DeleteRecord(pipeline, identity, subFactor);
  if (FAILED(removed))
    ADAPTER_TRACE_ERROR(2, "EngineAdapterCommitEnrollment: record not taken back: 0x%08X", static_cast<ULONG>(removed));
}
}  // namespace

HRESULT EngineAdapterCheckForDuplicate(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                       PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Duplicate) {
  ADAPTER_TRACE_ENTRY(3, "EngineAdapterCheckForDuplicate");
  if (Pipeline == nullptr || Identity == nullptr || SubFactor == nullptr || Duplicate == nullptr)
    ADAPTER_RETURN(4, "EngineAdapterCheckForDuplicate", E_POINTER);
  ClearIdentity(*Identity);
  *SubFactor = 0;
  *Duplicate = FALSE;
  EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr || context->EnrollmentOpen == 0)
    ADAPTER_RETURN(4, "EngineAdapterCheckForDuplicate", WINBIO_E_INVALID_DEVICE_STATE);

  UCHAR found = 0;
  const ULONG checked = MocCheckDuplicate(context->DeviceBuffers, Identity, SubFactor, &found);
  if (checked != 0) {
    ADAPTER_TRACE_ERROR(5, "EngineAdapterCheckForDuplicate: duplicate check failed, error %u", checked & 0xFFFFu);
    ADAPTER_RETURN(4, "EngineAdapterCheckForDuplicate", static_cast<HRESULT>(checked));
  }
  if (found == 0) ADAPTER_RETURN(4, "EngineAdapterCheckForDuplicate", S_OK);

  *Duplicate = TRUE;
  context->DuplicateFound = 1;
  ADAPTER_TRACE_INFO(6, "EngineAdapterCheckForDuplicate: enrolled under sub-factor %u, identity type %u",
                     static_cast<ULONG>(*SubFactor), Identity->Type);
  DWORD error = ERROR_SUCCESS;
  if (!SendDeviceRequest(Pipeline, IOCTL_MOC_ENROLL_END, nullptr, 0, nullptr, 0, &error)) {
    ADAPTER_TRACE_ERROR(7, "EngineAdapterCheckForDuplicate: enrolment end failed, error %u", error);
    ADAPTER_RETURN(4, "EngineAdapterCheckForDuplicate", AdapterHresultFromWin32(error));
  }
  ADAPTER_RETURN(4, "EngineAdapterCheckForDuplicate", S_OK);
}

HRESULT EngineAdapterCommitEnrollment(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                      WINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR PayloadBlob,
                                      SIZE_T PayloadBlobSize) {
  ADAPTER_TRACE_ENTRY(8, "EngineAdapterCommitEnrollment");
  if (Pipeline == nullptr || Identity == nullptr) ADAPTER_RETURN(9, "EngineAdapterCommitEnrollment", E_POINTER);
  ADAPTER_TRACE_INFO(10, "EngineAdapterCommitEnrollment: sub-factor %u, identity type %u",
                     static_cast<ULONG>(SubFactor), Identity->Type);
  if (!IsCommittableIdentity(*Identity) || SubFactor == WINBIO_SUBTYPE_NO_INFORMATION)
    ADAPTER_RETURN(9, "EngineAdapterCommitEnrollment", E_INVALIDARG);
  EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr || context->EnrollmentOpen == 0)
    ADAPTER_RETURN(9, "EngineAdapterCommitEnrollment", WINBIO_E_INVALID_DEVICE_STATE);
  if (context->DuplicateFound != 0) {
    ADAPTER_TRACE_INFO(11, "EngineAdapterCommitEnrollment: the finger is enrolled already");
    ADAPTER_RETURN(9, "EngineAdapterCommitEnrollment", WINBIO_E_DUPLICATE_TEMPLATE);
  }

  const ULONG read = ferrowyn::engine::ReadTemplateTable(*context);
  if (read != 0) {
    ADAPTER_TRACE_ERROR(12, "EngineAdapterCommitEnrollment: template table not read, error %u", read & 0xFFFFu);
    ADAPTER_RETURN(9, "EngineAdapterCommitEnrollment", static_cast<HRESULT>(read));
  }
  UCHAR hostId[kHostIdSize];
  std::memset(hostId, kHostIdFill, sizeof(hostId));
  if (context->HostBinding != 0) {
    DWORD error = ERROR_SUCCESS;
    if (!SendDeviceRequest(Pipeline, IOCTL_MOC_GET_HOST_ID, nullptr, 0, hostId, sizeof(hostId), &error)) {
      ADAPTER_TRACE_ERROR(13, "EngineAdapterCommitEnrollment: host id not read, error %u", error);
      ADAPTER_RETURN(9, "EngineAdapterCommitEnrollment", AdapterHresultFromWin32(error));
    }
    TraceHexDump(hostId, static_cast<LONG>(sizeof(hostId)));
  }
  const HRESULT scanned = ScanForDuplicate(*context, *Identity, SubFactor, hostId);
  if (scanned != S_OK) ADAPTER_RETURN(9, "EngineAdapterCommitEnrollment", scanned);
  TraceIdentity(*Identity);

  const HRESULT stored = StoreRecord(Pipeline, Identity, SubFactor, PayloadBlob, PayloadBlobSize);
  if (FAILED(stored)) {
    ADAPTER_TRACE_ERROR(14, "EngineAdapterCommitEnrollment: record not stored: 0x%08X", static_cast<ULONG>(stored));
    ADAPTER_RETURN(9, "EngineAdapterCommitEnrollment", stored);
  }
  const ULONG committed = MocEnrollCommit(context->DeviceBuffers, Identity, SubFactor);
  if (committed != 0) {
    ADAPTER_TRACE_ERROR(15, "EngineAdapterCommitEnrollment: chip commit failed, error %u", committed & 0xFFFFu);
    TakeBackRecord(Pipeline, Identity, SubFactor);
    ADAPTER_RETURN(9, "EngineAdapterCommitEnrollment", static_cast<HRESULT>(committed));
  }
  context->EnrollmentOpen = 0;
  ADAPTER_RETURN(9, "EngineAdapterCommitEnrollment", S_OK);
}
