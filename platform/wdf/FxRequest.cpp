// The request functions. Each checks that the driver owns the request (it was presented and
// neither completed, forwarded nor given back with WdfRequestStopAcknowledge(requeue)) and
// stops the process on misuse: a second completion, a completion with more information
// than the output buffer holds, completing or requeueing a request that is still marked
// cancelable, forwarding a cancelable one, acknowledging a stop that was never asked for.
//
// Cancel against completion: WdfRequestMarkCancelable, WdfRequestUnmarkCancelable and the
// cancel hand-off all decide under the device lock, so exactly one of them wins. Once the
// cancel routine was called or is about to be, unmark answers STATUS_CANCELLED and the
// routine owns the request. Marking a request whose cancel already arrived calls the
// routine before WdfRequestMarkCancelable returns, on the calling thread (as Windows does),
// so a driver that marks while it holds a lock of its own meets its routine under that lock.
#include "platform/base/Faults.h"
#include "platform/wdf/FxDevice.h"

namespace ferrowyn::wdf {
namespace {

// The shared_ptr keeps the request object alive until the calling function returns, even after a
// queue has dropped its own reference. Callers look the request up before locking, because the
// device lock is reached through it.
std::shared_ptr<FxRequest> Find(WDFREQUEST handle, const char* function) {
  return Expect<FxRequest>(handle, ObjectType::Request, function);
}

// With the device lock held.
void CheckOwned(const FxRequest& request, const char* function) {
  // Only Presented returns. The other cases need no break because Fatal ends the process.
  switch (request.state) {
    case FxRequest::State::Presented: return;
    case FxRequest::State::Completed:
      Fatal(function, "request %p was already completed", static_cast<void*>(request.Handle()));
    case FxRequest::State::Queued:
      // Both branches stop the process; requeuedByStop only selects the message, so that a request
      // given back during a stop is not reported as forwarded.
      if (request.requeuedByStop)
        Fatal(function, "request %p was given back with WdfRequestStopAcknowledge(requeue): the driver no longer owns it",
              static_cast<void*>(request.Handle()));
      Fatal(function, "request %p waits in a queue (it was forwarded): the driver does not own it",
            static_cast<void*>(request.Handle()));
  }
}

// Serves both retrieve functions: input picks the side of the request, and function is at once the
// name in misuse messages and the fault name.
NTSTATUS Retrieve(WDFREQUEST handle, std::size_t minimum, PVOID* buffer, std::size_t* length, bool input,
                  const char* function) {
  auto request = Find(handle, function);
  std::lock_guard guard(request->device->lock);
  CheckOwned(*request, function);
  // The outputs are cleared before the first failure return, so a caller that gets an error status
  // sees a null buffer and length 0.
  if (buffer != nullptr) *buffer = nullptr;
  if (length != nullptr) *length = 0;
  if (buffer == nullptr) return STATUS_INVALID_PARAMETER;
  // Injected faults come after the ownership check, so misuse still stops the process while a
  // fault is set.
  if (auto fault = ferrowyn::faults::Fail(function)) return static_cast<NTSTATUS>(*fault);
  io::IoRequest& irp = *request->irp;
  const std::size_t size = input ? irp.InputLength() : irp.OutputLength();
  // An empty buffer fails even for a minimum of 0. With a minimum of 8, a 4-byte buffer is
  // refused, while a 16-byte one succeeds and reports 16, the whole size and not the minimum.
  if (size == 0 || size < minimum) return STATUS_BUFFER_TOO_SMALL;
  *buffer = input ? irp.InputBuffer() : irp.OutputBuffer();
  if (length != nullptr) *length = size;
  return STATUS_SUCCESS;
}

void Complete(WDFREQUEST handle, NTSTATUS status, ULONG_PTR information, const char* function) {
  auto request = Find(handle, function);
  FxDevice& device = *request->device;
  // Declared before the guard and so destroyed after it: whatever its destructor does happens with
  // the device lock released. Keep this order.
  Deferred later;
  std::lock_guard guard(device.lock);
  CheckOwned(*request, function);
  // Only cancelRoutine is tested, not cancelOwned, so ownership by the cancel routine does not by
  // itself bar completion.
  if (request->cancelRoutine != nullptr)
    Fatal(function, "request %p is still cancelable: WdfRequestUnmarkCancelable comes first",
          static_cast<void*>(handle));
  if (status == STATUS_PENDING) Fatal(function, "a request is not completed with STATUS_PENDING");
  // The bound holds for failure statuses too. With a 16-byte output buffer, 16 passes and 17 stops
  // the process.
  if (information > request->irp->OutputLength())
    Fatal(function, "information %zu is more than the output buffer's %zu bytes", static_cast<std::size_t>(information),
          request->irp->OutputLength());
  device.FinishLocked(request, status, information, later);
}

}  // namespace
}  // namespace ferrowyn::wdf

using namespace ferrowyn::wdf;

void WdfRequestGetParameters(WDFREQUEST handle, PWDF_REQUEST_PARAMETERS parameters) {
  constexpr const char* kFunction = "WdfRequestGetParameters";
  auto request = Find(handle, kFunction);
  // Size must match exactly, which WDF_REQUEST_PARAMETERS_INIT takes care of; a zeroed structure
  // alone is refused.
  if (parameters == nullptr || parameters->Size != sizeof(WDF_REQUEST_PARAMETERS))
    Fatal(kFunction, "missing or uninitialised parameters (use WDF_REQUEST_PARAMETERS_INIT)");
  std::lock_guard guard(request->device->lock);
  CheckOwned(*request, kFunction);
  // The type is fixed: every request is reported as a device control, with both lengths and the
  // code read from the underlying I/O request.
  parameters->Type = WdfRequestTypeDeviceControl;
  parameters->MinorFunction = 0;
  parameters->Parameters.DeviceIoControl.OutputBufferLength = request->irp->OutputLength();
  parameters->Parameters.DeviceIoControl.InputBufferLength = request->irp->InputLength();
  parameters->Parameters.DeviceIoControl.IoControlCode = request->irp->IoControlCode();
  parameters->Parameters.DeviceIoControl.Type3InputBuffer = nullptr;
}

NTSTATUS WdfRequestRetrieveInputBuffer(WDFREQUEST request, std::size_t minimumRequiredSize, PVOID* buffer,
                                       std::size_t* length) {
  return Retrieve(request, minimumRequiredSize, buffer, length, true, "WdfRequestRetrieveInputBuffer");
}

NTSTATUS WdfRequestRetrieveOutputBuffer(WDFREQUEST request, std::size_t minimumRequiredSize, PVOID* buffer,
                                        std::size_t* length) {
  return Retrieve(request, minimumRequiredSize, buffer, length, false, "WdfRequestRetrieveOutputBuffer");
}

// Information of 0 can never exceed the output length, so this form cannot trip that check.
void WdfRequestComplete(WDFREQUEST request, NTSTATUS status) { Complete(request, status, 0, "WdfRequestComplete"); }

void WdfRequestCompleteWithInformation(WDFREQUEST request, NTSTATUS status, ULONG_PTR information) {
  Complete(request, status, information, "WdfRequestCompleteWithInformation");
}

NTSTATUS WdfRequestForwardToIoQueue(WDFREQUEST handle, WDFQUEUE destinationQueue) {
  constexpr const char* kFunction = "WdfRequestForwardToIoQueue";
  auto request = Find(handle, kFunction);
  auto destination = Expect<FxQueue>(destinationQueue, ObjectType::Queue, kFunction);
  FxDevice& device = *request->device;
  // Both queues must share a device because only this device's lock is taken below.
  if (destination->device != &device) Fatal(kFunction, "the queue belongs to another device");
  Deferred later;
  std::lock_guard guard(device.lock);
  CheckOwned(*request, kFunction);
  // Both signs of cancellation are tested: a routine still registered, and a routine that already
  // owns the request.
  if (request->cancelRoutine != nullptr || request->cancelOwned)
    Fatal(kFunction, "request %p is cancelable: a cancelable request cannot be forwarded", static_cast<void*>(handle));
  // This and the next two failure returns come before any state changes, so on an error the driver
  // still owns the request and has to complete it.
  if (auto fault = ferrowyn::faults::Fail(kFunction)) return static_cast<NTSTATUS>(*fault);
  FxQueue* source = request->queue;
  if (destination.get() == source) return STATUS_INVALID_DEVICE_REQUEST;
  if (destination->purged) return STATUS_INVALID_DEVICE_STATE;
  // The request leaves its source queue before it enters the destination, so it is never listed in
  // both. current is cleared only if it is this request; another request in that place stays.
  std::erase(source->presented, request);
  if (source->current == request.get()) source->current = nullptr;
  // A stop asked for while the request was in the old queue ends here and does not follow it to
  // the new one.
  request->stopPending = false;
  device.EnqueueLocked(*destination, request, false, later);
  device.DispatchLocked(later);
  device.UpdateIdleLocked();
  return STATUS_SUCCESS;
}

void WdfRequestMarkCancelable(WDFREQUEST handle, PFN_WDF_REQUEST_CANCEL evtRequestCancel) {
  constexpr const char* kFunction = "WdfRequestMarkCancelable";
  auto request = Find(handle, kFunction);
  if (evtRequestCancel == nullptr) Fatal(kFunction, "no cancel routine");
  FxDevice& device = *request->device;
  std::unique_lock guard(device.lock);
  CheckOwned(*request, kFunction);
  if (request->cancelRoutine != nullptr) Fatal(kFunction, "request %p is already cancelable", static_cast<void*>(handle));
  if (request->cancelOwned)
    Fatal(kFunction, "the cancel routine of request %p already owns it", static_cast<void*>(handle));
  if (!request->cancelRequested) {
    request->cancelRoutine = evtRequestCancel;
    return;
  }
  // Already cancelled: the routine owns the request from here and runs now, on this thread.
  request->cancelOwned = true;
  guard.unlock();
  evtRequestCancel(handle);
}

NTSTATUS WdfRequestUnmarkCancelable(WDFREQUEST handle) {
  constexpr const char* kFunction = "WdfRequestUnmarkCancelable";
  auto request = Find(handle, kFunction);
  std::lock_guard guard(request->device->lock);
  CheckOwned(*request, kFunction);
  if (request->cancelOwned) return STATUS_CANCELLED;
  if (request->cancelRoutine == nullptr) return STATUS_INVALID_PARAMETER;  // not marked: already not cancelable
  request->cancelRoutine = nullptr;
  return STATUS_SUCCESS;
}

void WdfRequestStopAcknowledge(WDFREQUEST handle, BOOLEAN requeue) {
  constexpr const char* kFunction = "WdfRequestStopAcknowledge";
  auto request = Find(handle, kFunction);
  FxDevice& device = *request->device;
  Deferred later;
  std::lock_guard guard(device.lock);
  CheckOwned(*request, kFunction);
  if (!request->stopPending) Fatal(kFunction, "no EvtIoStop is in progress for request %p", static_cast<void*>(handle));
  // Cleared for both kinds of acknowledgement, so each stop can be acknowledged once. Without
  // requeue the request stays presented, the driver keeps it, and it may remain cancelable.
  request->stopPending = false;
  if (requeue) {
    if (request->cancelRoutine != nullptr)
      Fatal(kFunction, "request %p is still cancelable: WdfRequestUnmarkCancelable before requeueing",
            static_cast<void*>(handle));
    if (request->cancelOwned)
      Fatal(kFunction, "the cancel routine of request %p owns it: it cannot be requeued", static_cast<void*>(handle));
    // The request returns to the queue it was presented from, leaving the presented list and the
    // current slot first, as in forwarding.
    FxQueue* queue = request->queue;
    std::erase(queue->presented, request);
    if (queue->current == request.get()) queue->current = nullptr;
    // Lets CheckOwned name the cause if the driver touches the request again while it is queued.
    request->requeuedByStop = true;
    device.EnqueueLocked(*queue, request, true, later);  // a purged queue cancels it
    device.DispatchLocked(later);
    device.UpdateIdleLocked();
  }
  // Runs with and without requeue, since either answer settles the stop. The lock is still held,
  // so woken waiters go on only after this function releases it.
  device.changed.notify_all();
}

WDFQUEUE WdfRequestGetIoQueue(WDFREQUEST handle) {
  constexpr const char* kFunction = "WdfRequestGetIoQueue";
  auto request = Find(handle, kFunction);
  std::lock_guard guard(request->device->lock);
  CheckOwned(*request, kFunction);
  // For a forwarded request this is the destination queue once it is presented there; while it
  // waits in a queue, the ownership check stops the process.
  return request->queue->Handle();
}
