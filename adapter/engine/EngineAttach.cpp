// Engine Attach and Detach: the context with its event, the chip's parameters read once,
// the room for the template table and the device object.
#include "adapter/deviceio/DeviceRequest.h"
#include "adapter/deviceio/MocRequests.h"
#include "adapter/engine/EngineAdapter.h"
#include "adapter/engine/EngineContext.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "common/MocIoctl.h"

namespace {
constexpr GUID kTraceFileGuid = {0xa3f06c58, 0x29d7, 0x4b1e, {0x8c, 0x45, 0x7e, 0x13, 0xd0, 0x6a, 0xb2, 0x94}};

// Parameters used when the driver cannot tell them: 13 (12 samples), 10 slots, 35-byte
// slots, no hashing.
constexpr ferrowyn::moc::DeviceParameters kFallbackParameters = {13, 10, 0, 0, {0, 0, 0, 0}};
constexpr ULONG kHostBoundSlotSize = sizeof(ferrowyn::moc::HostBoundTemplateSlot);
constexpr ULONG kSlotSize = sizeof(ferrowyn::moc::TemplateSlot);

void ReleaseContext(EngineContext* context) {
  if (context->TemplateTable != nullptr) HeapFree(GetProcessHeap(), 0, context->TemplateTable);
  context->TemplateTable = nullptr;
  MocDeviceBuffersDestroy(context->DeviceBuffers);
  context->DeviceBuffers = nullptr;
  if (context->Overlapped.hEvent != nullptr) CloseHandle(context->Overlapped.hEvent);
  AdapterHeapFree(context);
}
}  // namespace

HRESULT EngineAdapterAttach(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(1, "EngineAdapterAttach");
  ADAPTER_TRACE_BUILD_TIME(2, "EngineAdapterAttach");
  if (Pipeline == nullptr) ADAPTER_RETURN(3, "EngineAdapterAttach", E_POINTER);
  if (Pipeline->EngineContext != nullptr || Pipeline->EngineHandle != INVALID_HANDLE_VALUE)
    ADAPTER_RETURN(3, "EngineAdapterAttach", WINBIO_E_INVALID_DEVICE_STATE);

  auto* context = static_cast<EngineContext*>(AdapterHeapAlloc(sizeof(EngineContext)));
  if (context == nullptr) ADAPTER_RETURN(3, "EngineAdapterAttach", E_OUTOFMEMORY);
  context->Overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (context->Overlapped.hEvent == nullptr) {
    AdapterHeapFree(context);
    ADAPTER_RETURN(3, "EngineAdapterAttach", E_OUTOFMEMORY);
  }
  context->EnrollmentOpen = 0;
  context->AuthenticatedBeginResult = S_OK;
  context->AuthenticatedBeginDone = 0;

  ferrowyn::moc::DeviceParameters parameters{};
  DWORD error = ERROR_SUCCESS;
  if (!SendDeviceRequest(Pipeline, IOCTL_MOC_GET_DEVICE_PARAMETERS, nullptr, 0, &parameters, sizeof(parameters),
                         &error)) {
    ADAPTER_TRACE_INFO(4, "EngineAdapterAttach: device parameters not read, error %u; using defaults", error);
    parameters = kFallbackParameters;
  }
  context->SamplesNeeded = static_cast<UCHAR>(parameters.SampleCountPlusOne - 1);
  context->SlotCount = parameters.TemplateSlotCount;
  context->HostBinding = parameters.SlotFormat;
  context->HashedIdentity = parameters.IdentityHashing;
  context->TemplateTableSize = context->SlotCount * (context->HostBinding != 0 ? kHostBoundSlotSize : kSlotSize);
  ADAPTER_TRACE_INFO(5, "EngineAdapterAttach: samples+1 %u, slots %u, table size %u",
                     static_cast<ULONG>(parameters.SampleCountPlusOne), context->SlotCount,
                     context->TemplateTableSize);

  context->TemplateTable = static_cast<PUCHAR>(HeapAlloc(GetProcessHeap(), 0, context->TemplateTableSize));
  if (context->TemplateTable == nullptr) {
    ADAPTER_TRACE_ERROR(6, "EngineAdapterAttach: no memory for the template table, error %u", GetLastError());
    ReleaseContext(context);
    ADAPTER_RETURN(3, "EngineAdapterAttach", E_OUTOFMEMORY);
  }
  MocDeviceBuffersCreate(Pipeline, &context->DeviceBuffers);
  // A device object without its buffers could not take a nonce or an authentication value.
  if (context->DeviceBuffers == nullptr || context->DeviceBuffers->NonceBuffer == nullptr ||
      context->DeviceBuffers->AuthenticationBuffer == nullptr) {
    ADAPTER_TRACE_ERROR(7, "EngineAdapterAttach: no memory for the device object");
    ReleaseContext(context);
    ADAPTER_RETURN(3, "EngineAdapterAttach", E_OUTOFMEMORY);
  }
  context->LastMatchResult = S_OK;
  context->LastRejectDetail = 0;
  context->RecordSize = 0;

  Pipeline->EngineHandle = INVALID_HANDLE_VALUE;
  Pipeline->EngineContext = context;
  ADAPTER_RETURN(3, "EngineAdapterAttach", S_OK);
}

HRESULT EngineAdapterDetach(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_ENTRY(8, "EngineAdapterDetach");
  if (Pipeline == nullptr) ADAPTER_RETURN(9, "EngineAdapterDetach", E_POINTER);
  EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr) ADAPTER_RETURN(9, "EngineAdapterDetach", WINBIO_E_INVALID_DEVICE_STATE);
  ReleaseContext(context);
  Pipeline->EngineContext = nullptr;
  Pipeline->EngineHandle = INVALID_HANDLE_VALUE;
  ADAPTER_RETURN(9, "EngineAdapterDetach", S_OK);
}
