// The two I/O queues, their callbacks, and the two device-object operations every handler
// uses: forwarding to the sequential queue and fetching a request's buffers.
//
// Every request arrives on DefaultQueue (parallel, unlimited, presented in every power
// state). The codes that drive the device's enrolment and matching commands are forwarded
// to SequentialQueue, which presents one request at a time and only in D0.
#include "driver/device/CBioDev.h"
#include "driver/dispatch/ControlBuffers.h"
#include "driver/entry/Callbacks.h"
#include "driver/entry/DeviceContext.h"
#include "driver/trace/DriverTrace.h"

namespace {
// Creates the two queues and routes control requests from them to the device object, with stop and
// cancel callbacks for requests still in the driver's hands. Both control handlers use the same
// contract: a result of STATUS_NOT_SUPPORTED leaves completion to the callback, and with any other
// result the callback does not touch the request again. This matters because a WDF request must be
// completed exactly once.
constexpr GUID kTraceFileGuid = {0xdb62ca07, 0xa6f4, 0x4188, {0x89, 0x1d, 0x89, 0xf2, 0x5c, 0x1e, 0x83, 0xc8}};

// A null queue gives a null object, so callers need one test for both cases.
CBioDev* DeviceObjectOfQueue(WDFQUEUE queue) { return queue ? GetDeviceContext(WdfIoQueueGetDevice(queue)) : nullptr; }
}  // namespace

NTSTATUS CBioDev::CreateQueues() {
  WDF_IO_QUEUE_CONFIG config;
  WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&config, WdfIoQueueDispatchParallel);
  config.PowerManaged = WdfFalse;
  config.Settings.Parallel.NumberOfPresentedRequests = 0xFFFFFFFF;
  config.EvtIoDeviceControl = OnIoDeviceControl;
  config.EvtIoStop = OnIoStop;
  NTSTATUS status = WdfIoQueueCreate(Device, &config, WDF_NO_OBJECT_ATTRIBUTES, &DefaultQueue);
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(10, "CreateQueues: default queue failed %x", status);
    return status;
  }

  // The initialiser resets the whole structure, so neither the default-queue role nor the parallel
  // settings carry over to the second queue.
  WDF_IO_QUEUE_CONFIG_INIT(&config, WdfIoQueueDispatchSequential);
  config.PowerManaged = WdfTrue;
  config.EvtIoDeviceControl = OnSequentialIoDeviceControl;
  config.EvtIoStop = OnIoStop;
  status = WdfIoQueueCreate(Device, &config, WDF_NO_OBJECT_ATTRIBUTES, &SequentialQueue);
  if (!NT_SUCCESS(status)) DRV_TRACE_ERROR(11, "CreateQueues: sequential queue failed %x", status);
  return status;
}

void OnIoDeviceControl(WDFQUEUE queue, WDFREQUEST request, std::size_t outputBufferLength,
                       std::size_t inputBufferLength, ULONG ioControlCode) noexcept {
  CBioDev* object = DeviceObjectOfQueue(queue);
  if (!object) {
    DRV_TRACE_ERROR(12, "OnIoDeviceControl: no device object for code %x", ioControlCode);
    // Without an object nobody else would complete the request, and its sender would keep waiting.
    WdfRequestComplete(request, HRESULT_INVALID_FUNCTION);
    return;
  }
  // The method must not return STATUS_NOT_SUPPORTED for a request it has completed or forwarded,
  // or the request would be completed twice.
  if (object->OnDeviceControl(request, outputBufferLength, inputBufferLength, ioControlCode) == STATUS_NOT_SUPPORTED) {
    DRV_TRACE_ERROR(13, "OnIoDeviceControl: code %x not supported", ioControlCode);
    WdfRequestComplete(request, STATUS_NOT_SUPPORTED);
  }
}

void OnSequentialIoDeviceControl(WDFQUEUE queue, WDFREQUEST request, std::size_t outputBufferLength,
                                 std::size_t inputBufferLength, ULONG ioControlCode) noexcept {
  CBioDev* object = DeviceObjectOfQueue(queue);
  if (!object) {
    DRV_TRACE_ERROR(14, "OnSequentialIoDeviceControl: no device object for code %x", ioControlCode);
    WdfRequestComplete(request, HRESULT_INVALID_FUNCTION);
    return;
  }
  if (object->OnSequentialDeviceControl(request, outputBufferLength, inputBufferLength, ioControlCode) ==
      STATUS_NOT_SUPPORTED) {
    DRV_TRACE_ERROR(15, "OnSequentialIoDeviceControl: code %x not supported", ioControlCode);
    WdfRequestComplete(request, STATUS_NOT_SUPPORTED);
  }
}

void OnIoStop(WDFQUEUE queue, WDFREQUEST request, ULONG actionFlags) noexcept {
  DRV_TRACE_INFO(16, "OnIoStop queue %p request %p flags %x", static_cast<void*>(queue), static_cast<void*>(request),
                 actionFlags);
  // A sequential request is in its handler, which completes it (driver/capture/SequentialStop.cpp).
  if (CBioDev* object = DeviceObjectOfQueue(queue); object && queue == object->SequentialQueue) {
    object->OnSequentialIoStop(request, actionFlags);
    return;
  }
  // The flag is tested first, so only a request marked cancelable is unmarked. On STATUS_CANCELLED
  // an acknowledgement would touch a request that the cancel routine may already have completed.
  if ((actionFlags & WdfRequestStopRequestCancelable) != 0 && WdfRequestUnmarkCancelable(request) == STATUS_CANCELLED) {
    // The cancel routine owns the request now.
    DRV_TRACE_INFO(17, "OnIoStop: request %p already being cancelled", static_cast<void*>(request));
    return;
  }
  // TRUE hands the request back to its queue to be delivered again, so the driver no longer owns
  // it after this call.
  WdfRequestStopAcknowledge(request, TRUE);
}

void OnCancelCallback(WDFREQUEST request) noexcept {
  DRV_TRACE_INFO(18, "OnCancelCallback request %p", static_cast<void*>(request));
  if (!request) {
    DRV_TRACE_ERROR(19, "OnCancelCallback: no request");
    return;
  }
  // WDF passes only the request to a cancel routine, so the device is reached through the
  // request's queue.
  CBioDev* object = DeviceObjectOfQueue(WdfRequestGetIoQueue(request));
  if (!object) {
    WdfRequestComplete(request, STATUS_CANCELLED);
    DRV_TRACE_ERROR(20, "OnCancelCallback: no device object, request cancelled");
    return;
  }
  object->OnRequestCancel(request);
}

void CBioDev::ForwardToSequentialQueue(WDFREQUEST request) {
  // Once forwarding succeeds, the sequential handler may already be running with the request, so
  // it must not be used here again. On failure the driver still owns it and completes it with the
  // forwarding error. Either way the caller must not complete it.
  const NTSTATUS status = WdfRequestForwardToIoQueue(request, SequentialQueue);
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(21, "ForwardToSequentialQueue failed %x", status);
    WdfRequestComplete(request, status);
  }
}

NTSTATUS CBioDev::RetrieveRequestBuffers(WDFREQUEST request, PVOID* inputBuffer, std::size_t* inputLength,
                                         PVOID* outputBuffer, std::size_t* outputLength) {
  *inputBuffer = nullptr;
  *inputLength = 0;
  *outputBuffer = nullptr;
  *outputLength = 0;
  WDF_REQUEST_PARAMETERS parameters;
  // Sets the structure's size, which WdfRequestGetParameters expects to find filled in.
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  WdfRequestGetParameters(request, &parameters);
  // Other request types succeed with null buffers and zero lengths, so a caller cannot take
  // success as proof of a buffer.
  if (parameters.Type != WdfRequestTypeDeviceControl) return STATUS_SUCCESS;
  return RetrieveControlBuffers(request, parameters, inputBuffer, inputLength, outputBuffer, outputLength);
}
