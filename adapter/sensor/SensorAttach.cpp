// The sensor adapter's life-cycle members: Attach and Detach (the context, its event and
// the relay object), Activate and Deactivate (the capture state), and the members of fixed
// behaviour.
//
// A failed Attach leaves nothing behind: the relay, the event and the context are released
// and the pipeline slot stays empty, so the service can attach again and no half-built
// relay is ever used. Deactivate and Detach first cancel and collect a capture still
// outstanding, since its completion would land in the buffers they free.
#include <new>

#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "adapter/relay/CMocSecureConnect.h"
#include "adapter/sensor/SensorAdapter.h"
#include "adapter/sensor/SensorContext.h"
#include "platform/io/DeviceIo.h"

namespace {

constexpr GUID kTraceFileGuid = {0x1d6b0c47, 0x93e2, 0x4a85, {0xb1, 0x7f, 0x20, 0x4e, 0x8c, 0x63, 0xd9, 0x0a}};

#define SENSOR_RESULT(number, member, hr) \
  ADAPTER_TRACE_INFO(number, member ": result 0x%08X", static_cast<ULONG>(hr))

void ResetCaptureState(SensorContext* context) {
  context->CaptureDone = 0;
  context->CaptureStatus = kNoCaptureStatus;
  context->FirstEnrollCapture = 1;
  context->Purpose = 0;
}

void FreeContext(SensorContext* context) {
  if (context->Overlapped.hEvent != nullptr) CloseHandle(context->Overlapped.hEvent);
  if (context->CaptureBuffer != nullptr) AdapterHeapFree(context->CaptureBuffer);
  if (context->SecureConnect != nullptr) MocSecureConnectDestroy(context->SecureConnect);
  if (context->ExportCopy != nullptr) AdapterHeapFree(context->ExportCopy);
  context->~SensorContext();
  AdapterHeapFree(context);
}

}  // namespace

HRESULT SensorContextOf(PWINBIO_PIPELINE Pipeline, SensorContext*& context) {
  context = Pipeline != nullptr ? Pipeline->SensorContext : nullptr;
  return Pipeline == nullptr ? E_POINTER : context == nullptr ? WINBIO_E_INVALID_DEVICE_STATE : S_OK;
}

void SensorSettlePendingCapture(PWINBIO_PIPELINE Pipeline, SensorContext* context) {
  if (context->CapturePending == 0) return;
  CancelIoEx(Pipeline->SensorHandle, &context->Overlapped);
  DWORD bytes = 0;
  GetOverlappedResult(Pipeline->SensorHandle, &context->Overlapped, &bytes, TRUE);
  context->CapturePending = 0;
  ADAPTER_TRACE_INFO(1, "sensor: an outstanding capture was cancelled and collected");
}

HRESULT SensorAdapterAttach(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_INFO(2, "SensorAdapterAttach: entry");
  ADAPTER_TRACE_INFO(3, "SensorAdapterAttach: built %s %s", __DATE__, __TIME__);
  HRESULT hr = S_OK;
  if (Pipeline == nullptr) {
    hr = E_POINTER;
  } else if (Pipeline->SensorContext != nullptr) {
    hr = WINBIO_E_INVALID_DEVICE_STATE;
  } else if (void* block = AdapterHeapAlloc(sizeof(SensorContext)); block == nullptr) {
    hr = E_OUTOFMEMORY;
  } else {
    auto* context = new (block) SensorContext{};
    context->Overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (context->Overlapped.hEvent == nullptr) {
      hr = E_OUTOFMEMORY;
    } else {
      ResetCaptureState(context);
      context->AttributesSize = sizeof(WINBIO_SENSOR_ATTRIBUTES);
      context->CaptureBufferSize = kCaptureBufferSize;
      ModelCertificateEntry table[kBuiltInEntryCount];
      BuildModelCertificateTable(table);
      hr = MocSecureConnectCreate(Pipeline, table, kBuiltInEntryCount, context);
      if (FAILED(hr)) ADAPTER_TRACE_INFO(4, "SensorAdapterAttach: relay not made 0x%08X", static_cast<ULONG>(hr));
    }
    if (SUCCEEDED(hr)) Pipeline->SensorContext = context;
    else FreeContext(context);
  }
  SENSOR_RESULT(5, "SensorAdapterAttach", hr);
  return hr;
}

HRESULT SensorAdapterDetach(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_INFO(6, "SensorAdapterDetach: entry");
  SensorContext* context = nullptr;
  const HRESULT hr = SensorContextOf(Pipeline, context);
  if (SUCCEEDED(hr)) {
    SensorSettlePendingCapture(Pipeline, context);
    FreeContext(context);
    Pipeline->SensorContext = nullptr;
  }
  SENSOR_RESULT(7, "SensorAdapterDetach", hr);
  return hr;
}

HRESULT SensorAdapterClearContext(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_INFO(8, "SensorAdapterClearContext: entry");
  SensorContext* context = nullptr;
  const HRESULT hr = SensorContextOf(Pipeline, context);
  SENSOR_RESULT(9, "SensorAdapterClearContext", hr);
  return hr;
}

HRESULT SensorAdapterActivate(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_INFO(10, "SensorAdapterActivate: entry");
  SensorContext* context = nullptr;
  const HRESULT hr = SensorContextOf(Pipeline, context);
  if (SUCCEEDED(hr)) ResetCaptureState(context);
  SENSOR_RESULT(11, "SensorAdapterActivate", hr);
  return hr;
}

HRESULT SensorAdapterDeactivate(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_INFO(12, "SensorAdapterDeactivate: entry");
  SensorContext* context = nullptr;
  const HRESULT hr = SensorContextOf(Pipeline, context);
  if (SUCCEEDED(hr)) {
    SensorSettlePendingCapture(Pipeline, context);
    if (context->CaptureBuffer != nullptr) AdapterHeapFree(context->CaptureBuffer);
    context->CaptureBuffer = nullptr;
  }
  SENSOR_RESULT(13, "SensorAdapterDeactivate", hr);
  return hr;
}

HRESULT SensorAdapterPipelineInit(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_INFO(14, "SensorAdapterPipelineInit: entry");
  const HRESULT hr = Pipeline == nullptr ? E_POINTER : S_OK;
  SENSOR_RESULT(15, "SensorAdapterPipelineInit", hr);
  return hr;
}

HRESULT SensorAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_INFO(16, "SensorAdapterPipelineCleanup: entry");
  const HRESULT hr = Pipeline == nullptr ? E_POINTER : S_OK;
  SENSOR_RESULT(17, "SensorAdapterPipelineCleanup", hr);
  return hr;
}

HRESULT SensorAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType) {
  ADAPTER_TRACE_INFO(18, "SensorAdapterNotifyPowerChange: entry, event %u", PowerEventType);
  HRESULT hr = S_OK;
  if (Pipeline == nullptr) hr = E_POINTER;
  else if (!IsAcceptedPowerEvent(PowerEventType)) hr = E_INVALIDARG;
  SENSOR_RESULT(19, "SensorAdapterNotifyPowerChange", hr);
  return hr;
}
