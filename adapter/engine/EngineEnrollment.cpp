// Opening an enrolment on the chip and counting its samples.
//
// The chip builds the new template from the samples AcceptSampleData hands it; the engine
// chooses the slot (the lowest free one of the chip's template table), opens the enrolment
// there and counts the samples down. An enrolment is opened either by CreateEnrollment's
// own begin request, or by CreateEnrollmentAuthenticated, which begins with room for the
// chip's enrolment nonce for the service, after which CreateEnrollment opens it without a
// request.
//
// An authenticated begin opens one enrolment only: the CreateEnrollment that follows uses
// it up, so a later CreateEnrollment sends a begin of its own instead of collecting samples
// for an enrolment the chip no longer has open. DiscardEnrollment closes the engine's
// enrolment, so nothing abandoned can be committed afterwards.
#include <cstring>

#include "adapter/deviceio/MocRequests.h"
#include "adapter/engine/EngineAdapter.h"
#include "adapter/engine/EngineContext.h"
#include "adapter/engine/EnrollmentTable.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x91c4e7a2, 0x3d58, 0x4b06, {0xa8, 0x1f, 0x5e, 0x62, 0xc9, 0x0b, 0x47, 0xd3}};

// The begin's slot byte when no record is free although not all are used.
constexpr UCHAR kNoFreeSlot = 255;

// The slot choice of both begins: S_OK with the slot, WINBIO_E_DATABASE_FULL, or the
// template-table request's error code. Only a successful choice resets the sample count.
HRESULT ChooseSlot(EngineContext& context, UCHAR& slot) {
  // A chip without slots is full; there is no table to read.
  if (context.SlotCount == 0) return WINBIO_E_DATABASE_FULL;
  const ULONG read = ferrowyn::engine::ReadTemplateTable(context);
  if (read != 0) {
    ADAPTER_TRACE_ERROR(1, "slot choice: template table not read, error %u", read & 0xFFFFu);
    return static_cast<HRESULT>(read);
  }
  const auto table = ferrowyn::engine::TableView(context, nullptr);
  UCHAR used = 0;
  slot = kNoFreeSlot;
  for (std::size_t i = 0; i < table.SlotCount(); ++i) {
    const UCHAR inUse = table.Slot(i)[0];
    if (inUse == ferrowyn::moc::kTemplateSlotUsed) ++used;
    if (inUse == 0 && slot == kNoFreeSlot) slot = static_cast<UCHAR>(i);
  }
  ADAPTER_TRACE_INFO(2, "slot choice: %u of %u slots used, slot %u", static_cast<ULONG>(used), context.SlotCount,
                     static_cast<ULONG>(slot));
  if (used == context.SlotCount) return WINBIO_E_DATABASE_FULL;
  context.SamplesRemaining = context.SamplesNeeded;
  return S_OK;
}

// The enrolment the engine now counts samples for; nothing is known of its finger yet.
void OpenEnrollment(EngineContext& context) {
  context.EnrollmentOpen = 1;
  context.DuplicateFound = 0;
}
}  // namespace

ULONG ferrowyn::engine::ReadTemplateTable(EngineContext& context) {
  std::memset(context.TemplateTable, 0, context.TemplateTableSize);
  return MocReadTemplates(context.DeviceBuffers, context.TemplateTable, context.TemplateTableSize);
}

HRESULT EngineAdapterCreateEnrollment(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(3, "EngineAdapterCreateEnrollment");
  if (Pipeline == nullptr) ADAPTER_RETURN(4, "EngineAdapterCreateEnrollment", E_POINTER);
  EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr) ADAPTER_RETURN(4, "EngineAdapterCreateEnrollment", WINBIO_E_INVALID_DEVICE_STATE);
  if (context->AuthenticatedBeginResult != S_OK)
    ADAPTER_RETURN(4, "EngineAdapterCreateEnrollment", context->AuthenticatedBeginResult);
  if (context->AuthenticatedBeginDone != 0) {
    // The chip's enrolment was begun with the nonce; it is used up by this enrolment.
    context->AuthenticatedBeginDone = 0;
    OpenEnrollment(*context);
    ADAPTER_RETURN(4, "EngineAdapterCreateEnrollment", S_OK);
  }
  UCHAR slot = 0;
  const HRESULT chosen = ChooseSlot(*context, slot);
  if (FAILED(chosen)) ADAPTER_RETURN(4, "EngineAdapterCreateEnrollment", chosen);
  const ULONG begun = MocEnrollBegin(context->DeviceBuffers, slot, nullptr, nullptr);
  if (begun != 0) {
    ADAPTER_TRACE_ERROR(5, "EngineAdapterCreateEnrollment: begin failed, error %u", begun & 0xFFFFu);
    ADAPTER_RETURN(4, "EngineAdapterCreateEnrollment", static_cast<HRESULT>(begun));
  }
  OpenEnrollment(*context);
  ADAPTER_RETURN(4, "EngineAdapterCreateEnrollment", S_OK);
}

HRESULT EngineAdapterCreateEnrollmentAuthenticated(PWINBIO_PIPELINE Pipeline, PUCHAR* Nonce, PSIZE_T NonceSize) {
  ADAPTER_TRACE_ENTRY(6, "EngineAdapterCreateEnrollmentAuthenticated");
  if (Pipeline == nullptr || Nonce == nullptr || NonceSize == nullptr)
    ADAPTER_RETURN(7, "EngineAdapterCreateEnrollmentAuthenticated", E_POINTER);
  *Nonce = nullptr;
  *NonceSize = 0;
  EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr)
    ADAPTER_RETURN(7, "EngineAdapterCreateEnrollmentAuthenticated", WINBIO_E_INVALID_DEVICE_STATE);
  UCHAR slot = 0;
  HRESULT result = ChooseSlot(*context, slot);
  if (SUCCEEDED(result)) {
    const ULONG begun = MocEnrollBegin(context->DeviceBuffers, slot, Nonce, NonceSize);
    if (begun == 0) {
      context->AuthenticatedBeginDone = 1;
    } else {
      ADAPTER_TRACE_ERROR(8, "EngineAdapterCreateEnrollmentAuthenticated: begin failed, error %u", begun & 0xFFFFu);
      result = static_cast<HRESULT>(begun);
    }
  }
  context->AuthenticatedBeginResult = result;
  ADAPTER_RETURN(7, "EngineAdapterCreateEnrollmentAuthenticated", result);
}

HRESULT EngineAdapterUpdateEnrollment(PWINBIO_PIPELINE Pipeline, PWINBIO_REJECT_DETAIL RejectDetail) {
  ADAPTER_TRACE_ENTRY(9, "EngineAdapterUpdateEnrollment");
  if (Pipeline == nullptr || RejectDetail == nullptr) ADAPTER_RETURN(10, "EngineAdapterUpdateEnrollment", E_POINTER);
  *RejectDetail = 0;
  EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr || context->EnrollmentOpen == 0)
    ADAPTER_RETURN(10, "EngineAdapterUpdateEnrollment", WINBIO_E_INVALID_DEVICE_STATE);
  // Each call counts one sample: the service calls this member only for a sample the chip took.
  context->SamplesRemaining = static_cast<UCHAR>(context->SamplesRemaining - 1);
  ADAPTER_TRACE_INFO(11, "EngineAdapterUpdateEnrollment: %u samples to come",
                     static_cast<ULONG>(context->SamplesRemaining));
  ADAPTER_RETURN(10, "EngineAdapterUpdateEnrollment", context->SamplesRemaining != 0 ? WINBIO_I_MORE_DATA : S_OK);
}

HRESULT EngineAdapterGetEnrollmentStatus(PWINBIO_PIPELINE Pipeline, PWINBIO_REJECT_DETAIL RejectDetail) {
  ADAPTER_TRACE_ENTRY(12, "EngineAdapterGetEnrollmentStatus");
  if (Pipeline == nullptr || RejectDetail == nullptr)
    ADAPTER_RETURN(13, "EngineAdapterGetEnrollmentStatus", E_POINTER);
  *RejectDetail = 0;
  const EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr || context->EnrollmentOpen == 0)
    ADAPTER_RETURN(13, "EngineAdapterGetEnrollmentStatus", WINBIO_E_INVALID_DEVICE_STATE);
  // Only the chip knows when its template is complete; UpdateEnrollment's count is the guide.
  ADAPTER_RETURN(13, "EngineAdapterGetEnrollmentStatus", WINBIO_I_MORE_DATA);
}

HRESULT EngineAdapterDiscardEnrollment(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(14, "EngineAdapterDiscardEnrollment");
  if (Pipeline == nullptr) ADAPTER_RETURN(15, "EngineAdapterDiscardEnrollment", E_POINTER);
  if (EngineContext* context = Pipeline->EngineContext; context != nullptr) {
    // Closed on the host; the chip's open enrolment is replaced by the next begin.
    context->EnrollmentOpen = 0;
    context->AuthenticatedBeginDone = 0;
    context->DuplicateFound = 0;
  }
  ADAPTER_RETURN(15, "EngineAdapterDiscardEnrollment", S_OK);
}
