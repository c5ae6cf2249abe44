// Verification and identification. The chip matches; the engine reads its verdict with the
// match-result reader, tells the driver the outcome of every identification the chip
// answered with a match or a no-match (before the identity is looked at, so the driver
// learns of every match the chip made), and turns the chip's identity into the answer.
#include <cstring>

#include "adapter/deviceio/DeviceRequest.h"
#include "adapter/deviceio/IdentityField.h"
#include "adapter/deviceio/MocRequests.h"
#include "adapter/engine/EngineAdapter.h"
#include "adapter/engine/EngineContext.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0xe2749b0d, 0x53c1, 0x4a8f, {0xb6, 0x0d, 0x8a, 0x37, 0xf4, 0x21, 0x9e, 0x6c}};

// The longest SID the chip can give back; a given SID longer than that, or empty, names
// no enrolment and would make the comparison read past the identity.
constexpr ULONG kLongestAccountSid = kAccountSidFieldSize;

// Reads the chip's verdict and keeps it for the enrol-record report.
HRESULT Identify(EngineContext* context, const UCHAR* nonce, ULONG nonceSize, WINBIO_IDENTITY* identity,
                 UCHAR* subFactor, ULONG* rejectDetail, PUCHAR* authentication, SIZE_T* authenticationSize) {
  const auto result = static_cast<HRESULT>(MocIdentify(context->DeviceBuffers, nonce, nonceSize, identity, subFactor,
                                                       rejectDetail, authentication, authenticationSize,
                                                       context->MatchInfo));
  context->LastMatchResult = result;
  context->LastRejectDetail = *rejectDetail;
  return result;
}

// After a match or a no-match: one byte to the driver, 0 for a match, 11 for none. A
// failure replaces the verdict.
HRESULT PostMatchResult(PWINBIO_PIPELINE pipeline, HRESULT verdict) {
  const UCHAR code = verdict == S_OK ? kMatchStatusMatch : kMatchStatusNoMatch;
  DWORD error = ERROR_SUCCESS;
  if (SendDeviceRequest(pipeline, IOCTL_MOC_POST_MATCH_RESULT, &code, sizeof(code), nullptr, 0, &error)) return S_OK;
  ADAPTER_TRACE_ERROR(1, "match result post failed, error %u", error);
  return AdapterHresultFromWin32(error);
}

bool ReachedVerdict(HRESULT result) { return result == S_OK || result == WINBIO_E_UNKNOWN_ID; }

bool IsUsableAccountSid(const WINBIO_IDENTITY& identity) {
  return identity.Value.AccountSid.Size != 0 && identity.Value.AccountSid.Size <= kLongestAccountSid;
}

// The given SID names the chip's: its bytes equal, and the chip's SID has nothing beyond
// them (the chip pads a shorter SID with zeros).
bool SameAccount(const WINBIO_IDENTITY& given, const WINBIO_IDENTITY& chip) {
  const ULONG size = given.Value.AccountSid.Size;
  if (std::memcmp(given.Value.AccountSid.Data, chip.Value.AccountSid.Data, size) != 0) return false;
  for (ULONG i = size; i < chip.Value.AccountSid.Size; ++i)
    if (chip.Value.AccountSid.Data[i] != 0) return false;
  return true;
}

void TraceAccountSid(const WINBIO_IDENTITY& identity) {
  TraceHexDump(identity.Value.AccountSid.Data, static_cast<LONG>(identity.Value.AccountSid.Size));
}
}  // namespace

HRESULT EngineAdapterVerifyFeatureSet(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                      WINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Match, PUCHAR* PayloadBlob,
                                      PSIZE_T PayloadBlobSize, PUCHAR* HashValue, PSIZE_T HashSize,
                                      PWINBIO_REJECT_DETAIL RejectDetail) {
  ADAPTER_TRACE_ENTRY(2, "EngineAdapterVerifyFeatureSet");
  if (Pipeline == nullptr || Identity == nullptr || Match == nullptr || PayloadBlob == nullptr ||
      PayloadBlobSize == nullptr || HashValue == nullptr || HashSize == nullptr || RejectDetail == nullptr)
    ADAPTER_RETURN(3, "EngineAdapterVerifyFeatureSet", E_POINTER);
  ADAPTER_TRACE_INFO(4, "EngineAdapterVerifyFeatureSet: sub-factor %u, identity type %u",
                     static_cast<ULONG>(SubFactor), Identity->Type);
  if (SubFactor == WINBIO_SUBTYPE_NO_INFORMATION) ADAPTER_RETURN(3, "EngineAdapterVerifyFeatureSet", E_INVALIDARG);
  if (Identity->Type == WINBIO_ID_TYPE_SID) {
    if (!IsUsableAccountSid(*Identity)) ADAPTER_RETURN(3, "EngineAdapterVerifyFeatureSet", E_INVALIDARG);
    TraceAccountSid(*Identity);
  }
  *Match = FALSE;
  *PayloadBlob = nullptr;
  *PayloadBlobSize = 0;
  *HashValue = nullptr;
  *HashSize = 0;
  *RejectDetail = 0;
  EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr) ADAPTER_RETURN(3, "EngineAdapterVerifyFeatureSet", WINBIO_E_INVALID_DEVICE_STATE);

  WINBIO_IDENTITY chip{};
  UCHAR chipSubFactor = 0;
  const HRESULT verdict = Identify(context, nullptr, 0, &chip, &chipSubFactor, RejectDetail, nullptr, nullptr);
  if (!ReachedVerdict(verdict)) ADAPTER_RETURN(3, "EngineAdapterVerifyFeatureSet", verdict);
  const HRESULT posted = PostMatchResult(Pipeline, verdict);
  if (FAILED(posted)) ADAPTER_RETURN(3, "EngineAdapterVerifyFeatureSet", posted);
  if (verdict == WINBIO_E_UNKNOWN_ID) ADAPTER_RETURN(3, "EngineAdapterVerifyFeatureSet", WINBIO_E_NO_MATCH);

  // Only an account SID verifies; a secure identifier from the chip never does.
  if (chip.Type != WINBIO_ID_TYPE_SID || Identity->Type != WINBIO_ID_TYPE_SID)
    ADAPTER_RETURN(3, "EngineAdapterVerifyFeatureSet", WINBIO_E_NO_MATCH);
  if (SubFactor != WINBIO_SUBTYPE_ANY && SubFactor != chipSubFactor)
    ADAPTER_RETURN(3, "EngineAdapterVerifyFeatureSet", WINBIO_E_NO_MATCH);
  if (!SameAccount(*Identity, chip)) ADAPTER_RETURN(3, "EngineAdapterVerifyFeatureSet", WINBIO_E_NO_MATCH);
  *Match = TRUE;
  ADAPTER_RETURN(3, "EngineAdapterVerifyFeatureSet", S_OK);
}

HRESULT EngineAdapterIdentifyFeatureSet(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                        PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR* PayloadBlob,
                                        PSIZE_T PayloadBlobSize, PUCHAR* HashValue, PSIZE_T HashSize,
                                        PWINBIO_REJECT_DETAIL RejectDetail) {
  ADAPTER_TRACE_ENTRY(5, "EngineAdapterIdentifyFeatureSet");
  if (Pipeline == nullptr || Identity == nullptr || SubFactor == nullptr || PayloadBlob == nullptr ||
      PayloadBlobSize == nullptr || HashValue == nullptr || HashSize == nullptr || RejectDetail == nullptr)
    ADAPTER_RETURN(6, "EngineAdapterIdentifyFeatureSet", E_POINTER);
  ClearIdentity(*Identity);
  *SubFactor = 0;
  *PayloadBlob = nullptr;
  *PayloadBlobSize = 0;
  *HashValue = nullptr;
  *HashSize = 0;
  *RejectDetail = 0;
  EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr) ADAPTER_RETURN(6, "EngineAdapterIdentifyFeatureSet", WINBIO_E_INVALID_DEVICE_STATE);

  WINBIO_IDENTITY chip{};
  const HRESULT verdict = Identify(context, nullptr, 0, &chip, SubFactor, RejectDetail, nullptr, nullptr);
  if (!ReachedVerdict(verdict)) ADAPTER_RETURN(6, "EngineAdapterIdentifyFeatureSet", verdict);
  const HRESULT posted = PostMatchResult(Pipeline, verdict);
  if (FAILED(posted)) ADAPTER_RETURN(6, "EngineAdapterIdentifyFeatureSet", posted);
  if (verdict == WINBIO_E_UNKNOWN_ID) ADAPTER_RETURN(6, "EngineAdapterIdentifyFeatureSet", verdict);
  // A secure identifier is answered only by the authenticated identification.
  if (chip.Type != WINBIO_ID_TYPE_SID) ADAPTER_RETURN(6, "EngineAdapterIdentifyFeatureSet", WINBIO_E_UNKNOWN_ID);
  *Identity = chip;
  TraceAccountSid(*Identity);
  ADAPTER_RETURN(6, "EngineAdapterIdentifyFeatureSet", S_OK);
}

HRESULT EngineAdapterIdentifyFeatureSetAuthenticated(PWINBIO_PIPELINE Pipeline, const UCHAR* Nonce,
                                                     SIZE_T NonceSize, PWINBIO_IDENTITY Identity,
                                                     PWINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                                     PWINBIO_REJECT_DETAIL RejectDetail, PUCHAR* Authentication,
                                                     PSIZE_T AuthenticationSize) {
  ADAPTER_TRACE_ENTRY(7, "EngineAdapterIdentifyFeatureSetAuthenticated");
  if (Pipeline == nullptr || Nonce == nullptr || Identity == nullptr || SubFactor == nullptr ||
      RejectDetail == nullptr || Authentication == nullptr || AuthenticationSize == nullptr)
    ADAPTER_RETURN(8, "EngineAdapterIdentifyFeatureSetAuthenticated", E_POINTER);
  EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr)
    ADAPTER_RETURN(8, "EngineAdapterIdentifyFeatureSetAuthenticated", WINBIO_E_INVALID_DEVICE_STATE);
  *RejectDetail = 0;
  *SubFactor = 0;
  ClearIdentity(*Identity);
  // The driver takes a nonce of exactly this size; any other size would be cut or over-read.
  if (NonceSize != kNonceSize) ADAPTER_RETURN(8, "EngineAdapterIdentifyFeatureSetAuthenticated", E_INVALIDARG);

  const HRESULT verdict = Identify(context, Nonce, static_cast<ULONG>(NonceSize), Identity, SubFactor, RejectDetail,
                                   Authentication, AuthenticationSize);
  if (!ReachedVerdict(verdict)) ADAPTER_RETURN(8, "EngineAdapterIdentifyFeatureSetAuthenticated", verdict);
  const HRESULT posted = PostMatchResult(Pipeline, verdict);
  if (FAILED(posted)) ADAPTER_RETURN(8, "EngineAdapterIdentifyFeatureSetAuthenticated", posted);
  if (verdict == S_OK) {
    // Only the digest of the identifier reaches the trace.
    const IdentityField digest = HashedSecureId(Identity->Value.SecureId);
    TraceHexDump(digest.Bytes, sizeof(digest.Bytes));
  }
  ADAPTER_RETURN(8, "EngineAdapterIdentifyFeatureSetAuthenticated", verdict);
}
