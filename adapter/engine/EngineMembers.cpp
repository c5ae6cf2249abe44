// The engine's members of fixed behaviour: formats, the sample hint, the life-cycle and
// power members and the extended information. None of them sends a request.
#include <cstring>

#include "adapter/engine/EngineAdapter.h"
#include "adapter/engine/EngineContext.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x6d17e4b2, 0x8fa0, 0x4c3d, {0x95, 0x6b, 0x20, 0xc8, 0x4e, 0x1f, 0x73, 0xda}};

constexpr SIZE_T kExtendedEnrollmentStatusSize = 376;
constexpr SIZE_T kEnrollmentParametersSize = 16;
static_assert(sizeof(WINBIO_EXTENDED_ENROLLMENT_STATUS) == kExtendedEnrollmentStatusSize);
static_assert(sizeof(WINBIO_EXTENDED_ENROLLMENT_PARAMETERS) == kEnrollmentParametersSize);
}  // namespace

HRESULT EngineAdapterClearContext(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(1, "EngineAdapterClearContext");
  if (Pipeline == nullptr) ADAPTER_RETURN(2, "EngineAdapterClearContext", E_POINTER);
  if (Pipeline->EngineContext == nullptr) ADAPTER_RETURN(2, "EngineAdapterClearContext", WINBIO_E_INVALID_DEVICE_STATE);
  ADAPTER_RETURN(2, "EngineAdapterClearContext", S_OK);
}

HRESULT EngineAdapterQueryPreferredFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_REGISTERED_FORMAT StandardFormat,
                                          PWINBIO_UUID VendorFormat) {
  ADAPTER_TRACE_ENTRY(3, "EngineAdapterQueryPreferredFormat");
  if (Pipeline == nullptr || StandardFormat == nullptr || VendorFormat == nullptr)
    ADAPTER_RETURN(4, "EngineAdapterQueryPreferredFormat", E_POINTER);
  StandardFormat->Owner = WINBIO_ANSI_381_FORMAT_OWNER;
  StandardFormat->Type = WINBIO_ANSI_381_FORMAT_TYPE;
  *VendorFormat = kEngineVendorFormat;
  ADAPTER_RETURN(4, "EngineAdapterQueryPreferredFormat", S_OK);
}

HRESULT EngineAdapterQueryIndexVectorSize(PWINBIO_PIPELINE Pipeline, PSIZE_T IndexElementCount) {
  ADAPTER_TRACE_ENTRY(5, "EngineAdapterQueryIndexVectorSize");
  if (Pipeline == nullptr || IndexElementCount == nullptr)
    ADAPTER_RETURN(6, "EngineAdapterQueryIndexVectorSize", E_POINTER);
  *IndexElementCount = 0;
  ADAPTER_RETURN(6, "EngineAdapterQueryIndexVectorSize", S_OK);
}

HRESULT EngineAdapterQuerySampleHint(PWINBIO_PIPELINE Pipeline, PSIZE_T SampleHint) {
  ADAPTER_TRACE_ENTRY(7, "EngineAdapterQuerySampleHint");
  if (Pipeline == nullptr || SampleHint == nullptr) ADAPTER_RETURN(8, "EngineAdapterQuerySampleHint", E_POINTER);
  *SampleHint = 0;
  const EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr) ADAPTER_RETURN(8, "EngineAdapterQuerySampleHint", WINBIO_E_INVALID_DEVICE_STATE);
  *SampleHint = context->SamplesNeeded;
  ADAPTER_RETURN(8, "EngineAdapterQuerySampleHint", S_OK);
}

HRESULT EngineAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType) {
  ADAPTER_TRACE_ENTRY(11, "EngineAdapterNotifyPowerChange");
  if (Pipeline == nullptr) ADAPTER_RETURN(12, "EngineAdapterNotifyPowerChange", E_POINTER);
  ADAPTER_TRACE_INFO(13, "EngineAdapterNotifyPowerChange: event %u", PowerEventType);
  ADAPTER_RETURN(12, "EngineAdapterNotifyPowerChange", IsAcceptedPowerEvent(PowerEventType) ? S_OK : E_INVALIDARG);
}

HRESULT EngineAdapterPipelineInit(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(14, "EngineAdapterPipelineInit");
  ADAPTER_RETURN(15, "EngineAdapterPipelineInit", Pipeline == nullptr ? E_POINTER : S_OK);
}

HRESULT EngineAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(16, "EngineAdapterPipelineCleanup");
  ADAPTER_RETURN(17, "EngineAdapterPipelineCleanup", Pipeline == nullptr ? E_POINTER : S_OK);
}

HRESULT EngineAdapterActivate(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(18, "EngineAdapterActivate");
  if (Pipeline == nullptr) ADAPTER_RETURN(19, "EngineAdapterActivate", E_POINTER);
  EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr) ADAPTER_RETURN(19, "EngineAdapterActivate", WINBIO_E_INVALID_DEVICE_STATE);
  context->EnrollmentOpen = 0;
  context->AuthenticatedBeginResult = S_OK;
  context->AuthenticatedBeginDone = 0;
  ADAPTER_RETURN(19, "EngineAdapterActivate", S_OK);
}

HRESULT EngineAdapterDeactivate(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(20, "EngineAdapterDeactivate");
  ADAPTER_RETURN(21, "EngineAdapterDeactivate", Pipeline == nullptr ? E_POINTER : S_OK);
}

HRESULT EngineAdapterRefreshCache(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(22, "EngineAdapterRefreshCache");
  ADAPTER_RETURN(23, "EngineAdapterRefreshCache", Pipeline == nullptr ? E_POINTER : S_OK);
}

HRESULT EngineAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENGINE_INFO EngineInfo,
                                       SIZE_T EngineInfoSize) {
  ADAPTER_TRACE_ENTRY(24, "EngineAdapterQueryExtendedInfo");
  if (Pipeline == nullptr || EngineInfo == nullptr) ADAPTER_RETURN(25, "EngineAdapterQueryExtendedInfo", E_POINTER);
  if (EngineInfoSize < sizeof(WINBIO_EXTENDED_ENGINE_INFO))
    ADAPTER_RETURN(25, "EngineAdapterQueryExtendedInfo", E_INVALIDARG);
  const EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr) ADAPTER_RETURN(25, "EngineAdapterQueryExtendedInfo", WINBIO_E_INVALID_DEVICE_STATE);
  const ULONG samples = context->SamplesNeeded;
  EngineInfo->GenericEngineCapabilities = 0;
  EngineInfo->Factor = WINBIO_TYPE_FINGERPRINT;
  auto& fingerprint = EngineInfo->Specific.Fingerprint;
  fingerprint.Capabilities = 0;
  fingerprint.EnrollmentRequirements.GeneralSamples = samples;
  fingerprint.EnrollmentRequirements.Center = samples > 5 ? samples - 5 : 0;
  fingerprint.EnrollmentRequirements.TopEdge = 1;
  fingerprint.EnrollmentRequirements.BottomEdge = 1;
  fingerprint.EnrollmentRequirements.LeftEdge = 1;
  fingerprint.EnrollmentRequirements.RightEdge = 1;
  ADAPTER_RETURN(25, "EngineAdapterQueryExtendedInfo", S_OK);
}

HRESULT EngineAdapterSetEnrollmentParameters(PWINBIO_PIPELINE Pipeline,
                                             PWINBIO_EXTENDED_ENROLLMENT_PARAMETERS Parameters) {
  ADAPTER_TRACE_ENTRY(26, "EngineAdapterSetEnrollmentParameters");
  if (Pipeline == nullptr || Parameters == nullptr)
    ADAPTER_RETURN(27, "EngineAdapterSetEnrollmentParameters", E_POINTER);
  if (Parameters->Size < kEnrollmentParametersSize)
    ADAPTER_RETURN(27, "EngineAdapterSetEnrollmentParameters", E_INVALIDARG);
  ADAPTER_TRACE_INFO(28, "EngineAdapterSetEnrollmentParameters: sub-factor %u",
                     static_cast<ULONG>(Parameters->SubFactor));
  if (Pipeline->EngineContext == nullptr)
    ADAPTER_RETURN(27, "EngineAdapterSetEnrollmentParameters", WINBIO_E_INVALID_DEVICE_STATE);
  ADAPTER_RETURN(27, "EngineAdapterSetEnrollmentParameters", S_OK);
}

HRESULT EngineAdapterQueryExtendedEnrollmentStatus(PWINBIO_PIPELINE Pipeline,
                                                   PWINBIO_EXTENDED_ENROLLMENT_STATUS EnrollmentStatus,
                                                   SIZE_T EnrollmentStatusSize) {
  ADAPTER_TRACE_ENTRY(29, "EngineAdapterQueryExtendedEnrollmentStatus");
  if (Pipeline == nullptr || EnrollmentStatus == nullptr)
    ADAPTER_RETURN(30, "EngineAdapterQueryExtendedEnrollmentStatus", E_POINTER);
  if (EnrollmentStatusSize < kExtendedEnrollmentStatusSize)
    ADAPTER_RETURN(30, "EngineAdapterQueryExtendedEnrollmentStatus", E_INVALIDARG);
  if (Pipeline->EngineContext == nullptr)
    ADAPTER_RETURN(30, "EngineAdapterQueryExtendedEnrollmentStatus", WINBIO_E_INVALID_DEVICE_STATE);
  // The factor alone, at byte offset 12; the rest stays as the caller has it.
  EnrollmentStatus->Factor = WINBIO_TYPE_FINGERPRINT;
  ADAPTER_RETURN(30, "EngineAdapterQueryExtendedEnrollmentStatus", S_OK);
}
