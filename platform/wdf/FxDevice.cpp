// Device add and the device object: the WdfDeviceInit* calls, WdfDeviceCreate, and the
// device's entry for client requests (Submit), which hands each one to the default queue.
#include "platform/wdf/FxDevice.h"

#include <cstdio>
#include <set>

#include "platform/base/Faults.h"
#include "platform/wdf/WdfUsb.h"

namespace ferrowyn::wdf {
namespace {

// Atomic, so devices built on different threads get different numbers. It is not lowered when a
// device goes away.
std::atomic<unsigned> nextDeviceNumber{1};

struct InitRegistry {
  std::mutex lock;
  std::set<WDFDEVICE_INIT*> live;
};

// Allocated once and never destroyed, so it stays usable during static destruction.
InitRegistry& Inits() {
  static InitRegistry* registry = new InitRegistry;
  return *registry;
}

}  // namespace

void BeginInit(WDFDEVICE_INIT* init) {
  std::lock_guard guard(Inits().lock);
  Inits().live.insert(init);
}

void EndInit(WDFDEVICE_INIT* init) {
  std::lock_guard guard(Inits().lock);
  Inits().live.erase(init);
}

// Looks the pointer up before reading through it, so a stale one stops the process instead of
// being followed. An init whose device exists is refused too, which is why the WdfDeviceInit*
// calls must come before WdfDeviceCreate.
WDFDEVICE_INIT& ExpectInit(PWDFDEVICE_INIT init, const char* function) {
  std::lock_guard guard(Inits().lock);
  if (init == nullptr || !Inits().live.contains(init))
    Fatal(function, "%p is not the device init of a device add in progress", static_cast<void*>(init));
  if (init->device) Fatal(function, "the device of this init was already created");
  return *init;
}

FxDevice::FxDevice(FxDriver* owner, const WDFDEVICE_INIT& init)
    : FxObject(ObjectType::Device),
      driver(owner),
      config(*init.config),
      pnp(init.pnp),
      powerPolicyOwner(init.powerPolicyOwner),
      number(nextDeviceNumber++) {
  // Started in the body, once every member is constructed; several that the device's power code
  // uses are declared after powerThread_.
  powerThread_ = std::thread([this] { PowerLoop(); });
  powerThreadId_ = powerThread_.get_id();
}

FxDevice::~FxDevice() { Shutdown(); }

// Ends the power thread, then the workers. The destructor calls it again after a removal; by then
// the thread is no longer joinable and the join is skipped.
void FxDevice::Shutdown() {
  if (config.usb) config.usb->SetRemovalHandler({});
  {
    // quit_ changes under the lock so that a waiter cannot miss it between testing its condition
    // and going to sleep. The block closes before the join, because the power thread may need the
    // lock to finish.
    std::lock_guard guard(lock);
    quit_ = true;
    changed.notify_all();
  }
  if (powerThread_.joinable()) {
    // A thread cannot join itself. This is reached if the last reference to the device is dropped
    // on its power thread.
    if (OnPowerThread()) Fatal("framework", "device deleted on its own power thread");
    powerThread_.join();
  }
  workers_.Shutdown();
}

void FxDevice::Submit(std::shared_ptr<io::IoRequest> irp) {
  std::shared_ptr<FxRequest> request;
  {
    // Declared before the guard and so destroyed after it: the completions added below run with
    // the lock released, on the early returns too. Swapping the two lines would run them under the
    // lock.
    Deferred later;
    std::unique_lock guard(lock);
    if (!started_ || removing_ || failed_) {
      later.Add([irp] { irp->Complete(io::kDeviceGoneStatus, 0); });
      return;
    }
    if (defaultQueue == nullptr) {
      later.Add([irp] { irp->Complete(STATUS_INVALID_DEVICE_REQUEST, 0); });
      return;
    }
    request = std::make_shared<FxRequest>(this, irp);
    // Takes the handle table's lock inside the device lock, so code holding the table lock must
    // not take a device lock, or two threads could deadlock.
    InsertObject(request, nullptr);
    EnqueueLocked(*defaultQueue, request, false, later);
    DispatchLocked(later);
  }
  // Installed after the request is queued: a cancel that came first is handled at once.
  std::weak_ptr<FxObject> weakDevice = weak_from_this();
  // The request holds the irp, so a strong reference here would form a cycle for as long as the
  // irp keeps this handler.
  std::weak_ptr<FxRequest> weakRequest = request;
  irp->SetCancelHandler([weakDevice, weakRequest] {
    auto object = weakDevice.lock();
    auto target = weakRequest.lock();
    if (!object || !target) return;
    auto& device = static_cast<FxDevice&>(*object);
    Deferred later;
    std::lock_guard guard(device.lock);
    // The request may have completed while this thread waited for the lock.
    if (target->state == FxRequest::State::Completed) return;
    target->cancelRequested = true;
    if (target->state == FxRequest::State::Queued) device.FinishLocked(target, STATUS_CANCELLED, 0, later);
    else if (target->cancelRoutine != nullptr) device.ScheduleCancelLocked(*target);
  });
}

NTSTATUS AddDevice(DriverHandle* driver, const DeviceConfig& config, DeviceHandle** device) {
  if (driver == nullptr || device == nullptr) return STATUS_INVALID_PARAMETER;
  *device = nullptr;
  WDFDEVICE_INIT init;
  init.driver = driver->driver.get();
  init.config = &config;
  BeginInit(&init);
  // Stands as the result when the driver registered no device-add callback.
  NTSTATUS status = STATUS_INVALID_DEVICE_REQUEST;
  // Device add runs on a framework thread, as every driver callback does.
  std::thread([&] {
    if (driver->driver->deviceAdd) status = driver->driver->deviceAdd(driver->driver->Handle(), &init);
  }).join();
  EndInit(&init);
  if (NT_SUCCESS(status) && !init.device) {
    std::fprintf(stderr, "wdf: device add succeeded without WdfDeviceCreate\n");
    status = STATUS_INVALID_DEVICE_STATE;
  }
  if (!NT_SUCCESS(status)) {
    if (init.device) {
      // The threads stop first, so none of them is using the device as it is torn down. The USB
      // target is released before DeleteObject ends the handle passed to it.
      init.device->Shutdown();
      ReleaseUsbTarget(init.device->Handle());
      DeleteObject(init.device);
    }
    return status;
  }
  // Balanced by the decrement when the host removes the device; failed adds are not counted.
  ++driver->devices;
  *device = new DeviceHandle{init.device, driver};
  return status;
}

}  // namespace ferrowyn::wdf

using namespace ferrowyn::wdf;

void WdfDeviceInitSetPnpPowerEventCallbacks(PWDFDEVICE_INIT deviceInit, PWDF_PNPPOWER_EVENT_CALLBACKS callbacks) {
  constexpr const char* kFunction = "WdfDeviceInitSetPnpPowerEventCallbacks";
  WDFDEVICE_INIT& init = ExpectInit(deviceInit, kFunction);
  // The size test catches a structure that was never initialised or has another layout.
  if (callbacks == nullptr || callbacks->Size != sizeof(WDF_PNPPOWER_EVENT_CALLBACKS))
    Fatal(kFunction, "missing or uninitialised callbacks (use WDF_PNPPOWER_EVENT_CALLBACKS_INIT)");
  init.pnp = *callbacks;
}

void WdfDeviceInitSetIoType(PWDFDEVICE_INIT deviceInit, WDF_DEVICE_IO_TYPE ioType) {
  WDFDEVICE_INIT& init = ExpectInit(deviceInit, "WdfDeviceInitSetIoType");
  if (ioType != WdfDeviceIoBuffered)
    Fatal("WdfDeviceInitSetIoType", "only buffered I/O is modelled (asked for %d)", static_cast<int>(ioType));
  init.ioType = ioType;
}

void WdfDeviceInitSetPowerPolicyOwnership(PWDFDEVICE_INIT deviceInit, BOOLEAN isPowerPolicyOwner) {
  ExpectInit(deviceInit, "WdfDeviceInitSetPowerPolicyOwnership").powerPolicyOwner = isPowerPolicyOwner != FALSE;
}

NTSTATUS WdfDeviceCreate(PWDFDEVICE_INIT* deviceInit, PWDF_OBJECT_ATTRIBUTES deviceAttributes, WDFDEVICE* device) {
  constexpr const char* kFunction = "WdfDeviceCreate";
  if (deviceInit == nullptr) Fatal(kFunction, "null device init pointer");
  WDFDEVICE_INIT& init = ExpectInit(*deviceInit, kFunction);
  if (device == nullptr) Fatal(kFunction, "null device out-pointer");
  *device = nullptr;
  // An injected failure leaves the init live and without a device, so the driver may call again
  // within the same device add.
  if (auto fault = ferrowyn::faults::Fail(kFunction)) return static_cast<NTSTATUS>(*fault);
  auto object = std::make_shared<FxDevice>(init.driver, init);
  object->ApplyAttributes(deviceAttributes, kFunction);
  InsertObject(object, init.driver);
  // From here ExpectInit refuses this init, and AddDevice finds the device it will hand to the
  // host.
  init.device = object;
  *deviceInit = nullptr;  // the framework now owns the init
  *device = object->Handle();
  return STATUS_SUCCESS;
}
