// I/O queues: creation, and the presentation of requests to the driver.
//
// The parallel queue presents every waiting request at once (up to its limit), each on a
// worker thread of its own. The sequential queue presents its next request only when the
// current one has left the driver (completed, forwarded or requeued) and the callback that
// received it has returned. A power-managed queue presents only while the device is in D0;
// a request waiting in one while the device idles in Dx makes the power thread bring the
// device back first. No queue presents before the device started or once its removal began.
#include <algorithm>

#include "platform/base/Faults.h"
#include "platform/wdf/FxDevice.h"

namespace ferrowyn::wdf {
namespace {

bool PowerManaged(WDF_TRI_STATE value) { return value != WdfFalse; }  // the default for a function driver

}  // namespace

FxQueue::FxQueue(FxDevice* owner, const WDF_IO_QUEUE_CONFIG& config)
    : FxObject(ObjectType::Queue),
      device(owner),
      sequential(config.DispatchType == WdfIoQueueDispatchSequential),
      powerManaged(PowerManaged(config.PowerManaged)),
      isDefault(config.DefaultQueue != FALSE),
      limit(config.DispatchType == WdfIoQueueDispatchParallel && config.Settings.Parallel.NumberOfPresentedRequests != 0
                ? config.Settings.Parallel.NumberOfPresentedRequests
                : 0xFFFFFFFF),
      deviceControl(config.EvtIoDeviceControl),
      ioStop(config.EvtIoStop) {}

void FxDevice::EnqueueLocked(FxQueue& queue, std::shared_ptr<FxRequest> request, bool front, Deferred& later) {
  request->queue = &queue;
  request->state = FxRequest::State::Queued;
  if (queue.purged || request->cancelRequested) {
    FinishLocked(std::move(request), STATUS_CANCELLED, 0, later);
    return;
  }
  if (queue.powerManaged) powerUpBlocked_ = false;  // a new demand for D0
  if (front) queue.waiting.push_front(std::move(request));
  else queue.waiting.push_back(std::move(request));
  UpdateIdleLocked();
  changed.notify_all();
}

void FxDevice::FinishLocked(std::shared_ptr<FxRequest> request, NTSTATUS status, ULONG_PTR information,
                            Deferred& later) {
  if (FxQueue* queue = request->queue) {
    std::erase(queue->waiting, request);
    std::erase(queue->presented, request);
    if (queue->current == request.get()) queue->current = nullptr;
  }
  request->state = FxRequest::State::Completed;
  request->cancelRoutine = nullptr;
  request->stopPending = false;
  ForgetHandle(request->Handle());
  later.Add([irp = request->irp, status, information] { irp->Complete(status, information); });
  DispatchLocked(later);
  UpdateIdleLocked();
  changed.notify_all();
}

void FxDevice::ScheduleCancelLocked(FxRequest& request) {
  PFN_WDF_REQUEST_CANCEL routine = request.cancelRoutine;
  request.cancelRoutine = nullptr;
  request.cancelOwned = true;
  ++callbacksRunning_;
  WDFREQUEST handle = request.Handle();
  workers_.Post([this, routine, handle] {
    routine(handle);
    std::lock_guard guard(lock);
    --callbacksRunning_;
    changed.notify_all();
  });
}

void FxDevice::DispatchLocked(Deferred& later) {
  if (!started_ || removing_) return;
  for (const auto& queue : queues) {
    if (queue->purged || (queue->powerManaged && power != Power::D0)) continue;
    while (!queue->waiting.empty()) {
      if (queue->sequential ? (queue->current != nullptr || queue->callbacksRunning > 0)
                            : queue->presented.size() >= queue->limit)
        break;
      std::shared_ptr<FxRequest> request = std::move(queue->waiting.front());
      queue->waiting.pop_front();
      if (queue->deviceControl == nullptr) {  // nobody to give it to
        FinishLocked(std::move(request), STATUS_INVALID_DEVICE_REQUEST, 0, later);
        continue;
      }
      request->state = FxRequest::State::Presented;
      request->requeuedByStop = false;
      queue->presented.push_back(request);
      if (queue->sequential) queue->current = request.get();
      ++queue->callbacksRunning;
      ++callbacksRunning_;
      auto owner = std::static_pointer_cast<FxQueue>(queue->shared_from_this());
      const WDFREQUEST handle = request->Handle();
      const std::size_t outputLength = request->irp->OutputLength();
      const std::size_t inputLength = request->irp->InputLength();
      const ULONG code = request->irp->IoControlCode();
      workers_.Post([this, owner, handle, outputLength, inputLength, code] {
        owner->deviceControl(owner->Handle(), handle, outputLength, inputLength, code);
        Deferred after;
        std::lock_guard guard(lock);
        --owner->callbacksRunning;
        --callbacksRunning_;
        DispatchLocked(after);
        UpdateIdleLocked();
        changed.notify_all();
      });
    }
  }
  changed.notify_all();  // a power-managed request may now wait for D0
}

}  // namespace ferrowyn::wdf

using namespace ferrowyn::wdf;

NTSTATUS WdfIoQueueCreate(WDFDEVICE device, PWDF_IO_QUEUE_CONFIG config, PWDF_OBJECT_ATTRIBUTES queueAttributes,
                          WDFQUEUE* queue) {
  constexpr const char* kFunction = "WdfIoQueueCreate";
  auto owner = Expect<FxDevice>(device, ObjectType::Device, kFunction);
  if (config == nullptr || config->Size != sizeof(WDF_IO_QUEUE_CONFIG))
    Fatal(kFunction, "missing or uninitialised WDF_IO_QUEUE_CONFIG (use WDF_IO_QUEUE_CONFIG_INIT)");
  if (config->DispatchType != WdfIoQueueDispatchParallel && config->DispatchType != WdfIoQueueDispatchSequential)
    Fatal(kFunction, "only parallel and sequential queues are modelled");
  if (queue != nullptr) *queue = nullptr;
  if (auto fault = ferrowyn::faults::Fail(kFunction)) return static_cast<NTSTATUS>(*fault);
  auto object = std::make_shared<FxQueue>(owner.get(), *config);
  object->ApplyAttributes(queueAttributes, kFunction);
  {
    std::lock_guard guard(owner->lock);
    if (object->isDefault && owner->defaultQueue != nullptr) return STATUS_INVALID_DEVICE_STATE;
    InsertObject(object, owner.get());
    owner->queues.push_back(object);
    if (object->isDefault) owner->defaultQueue = object.get();
  }
  if (queue != nullptr) *queue = object->Handle();
  return STATUS_SUCCESS;
}

WDFDEVICE WdfIoQueueGetDevice(WDFQUEUE queue) {
  return Expect<FxQueue>(queue, ObjectType::Queue, "WdfIoQueueGetDevice")->device->Handle();
}
