// The framework's model of a device: its queues, the requests in them, its power state and
// the threads that call the driver. Internal to the framework stand-in.
//
// One lock per device guards everything that changes here (queues, request states, power,
// idle); it is never held while the driver is called or a request's completion runs: such
// work is collected in a Deferred and done once the lock is released.
//
// Threads: one power thread per device runs the PnP and power callbacks one at a time
// (prepare and release hardware, D0 entry and exit, surprise removal, EvtIoStop during a
// power-down or purge) together with the idle timer; queue callbacks and cancel routines
// run on the device's worker pool.
//
// A request is Queued (in a queue's waiting list), Presented (owned by the driver, in the
// presented list of the queue that gave it) or Completed (its handle is gone). Cancelling
// a queued request completes it with STATUS_CANCELLED; cancelling a presented one calls
// its cancel routine when it is marked cancelable and otherwise leaves a mark that the
// next WdfRequestMarkCancelable honours.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/io/DeviceInterfaces.h"
#include "platform/io/IoRequest.h"
#include "platform/wdf/FrameworkControl.h"
#include "platform/wdf/FxObject.h"
#include "platform/wdf/FxWorkers.h"

namespace ferrowyn::wdf {

class FxDevice;
class FxDriver;
class FxQueue;

// Work collected under the device lock and run after it is released (on destruction).
class Deferred {
 public:
  Deferred() = default;
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;
  ~Deferred() { Run(); }
  void Add(std::function<void()> action) { actions_.push_back(std::move(action)); }
  void Run() {
    while (!actions_.empty()) {
      std::vector<std::function<void()>> actions;
      actions.swap(actions_);
      for (auto& action : actions) action();
    }
  }

 private:
  std::vector<std::function<void()>> actions_;
};

class FxRequest final : public FxObject {
 public:
  enum class State { Queued, Presented, Completed };

  FxRequest(FxDevice* owner, std::shared_ptr<io::IoRequest> ioRequest)
      : FxObject(ObjectType::Request), device(owner), irp(std::move(ioRequest)) {}
  WDFREQUEST Handle() const { return static_cast<WDFREQUEST>(FxObject::Handle()); }

  FxDevice* const device;
  const std::shared_ptr<io::IoRequest> irp;

  // Guarded by the device lock.
  State state = State::Queued;
  FxQueue* queue = nullptr;             // the queue it waits in, or the one that presented it
  PFN_WDF_REQUEST_CANCEL cancelRoutine = nullptr;  // set while marked cancelable
  bool cancelRequested = false;         // the issuer asked for cancellation
  bool cancelOwned = false;             // the cancel routine was called or is about to be
  bool stopPending = false;             // EvtIoStop called, not yet acknowledged
  bool requeuedByStop = false;          // last queued by WdfRequestStopAcknowledge(requeue)
};

class FxQueue final : public FxObject {
 public:
  FxQueue(FxDevice* owner, const WDF_IO_QUEUE_CONFIG& config);
  WDFQUEUE Handle() const { return static_cast<WDFQUEUE>(FxObject::Handle()); }

  FxDevice* const device;
  const bool sequential;
  const bool powerManaged;
  const bool isDefault;
  const ULONG limit;  // parallel: most requests presented at once
  const PFN_WDF_IO_QUEUE_IO_DEVICE_CONTROL deviceControl;
  const PFN_WDF_IO_QUEUE_IO_STOP ioStop;

  // Guarded by the device lock.
  std::deque<std::shared_ptr<FxRequest>> waiting;
  std::vector<std::shared_ptr<FxRequest>> presented;
  std::size_t callbacksRunning = 0;
  FxRequest* current = nullptr;  // sequential: the request in flight
  bool purged = false;

  std::size_t Activity() const { return waiting.size() + presented.size() + callbacksRunning; }
};

class FxDriver final : public FxObject {
 public:
  FxDriver() : FxObject(ObjectType::Driver) {}
  WDFDRIVER Handle() const { return static_cast<WDFDRIVER>(FxObject::Handle()); }
  PFN_WDF_DRIVER_DEVICE_ADD deviceAdd = nullptr;
  PFN_WDF_DRIVER_UNLOAD unload = nullptr;
};

enum class Power { Off, EnteringD0, D0, LeavingD0, Dx };

}  // namespace ferrowyn::wdf

// What WdfDeviceCreate needs from device add: collected by the WdfDeviceInit* calls.
struct WDFDEVICE_INIT {
  ferrowyn::wdf::FxDriver* driver = nullptr;
  const ferrowyn::wdf::DeviceConfig* config = nullptr;
  WDF_PNPPOWER_EVENT_CALLBACKS pnp{};
  WDF_DEVICE_IO_TYPE ioType = WdfDeviceIoBuffered;
  bool powerPolicyOwner = true;
  std::shared_ptr<ferrowyn::wdf::FxDevice> device;  // made by WdfDeviceCreate
};

namespace ferrowyn::wdf {

// Checks that an init belongs to a device add in progress (stops the process otherwise).
WDFDEVICE_INIT& ExpectInit(PWDFDEVICE_INIT init, const char* function);
void BeginInit(WDFDEVICE_INIT* init);
void EndInit(WDFDEVICE_INIT* init);

class FxDevice final : public FxObject, public io::IoTarget {
 public:
  FxDevice(FxDriver* owner, const WDFDEVICE_INIT& init);
  ~FxDevice() override;
  WDFDEVICE Handle() const { return static_cast<WDFDEVICE>(FxObject::Handle()); }
  std::shared_ptr<FxDevice> Self() { return std::static_pointer_cast<FxDevice>(shared_from_this()); }

  // The I/O stand-in hands a client's request to the default queue.
  void Submit(std::shared_ptr<io::IoRequest> request) override;

  // Host side (FrameworkControl): each runs on the power thread and returns when done.
  NTSTATUS Start();
  void Remove(bool surprise);
  // The device left the bus: the power thread runs a surprise removal (the caller does
  // not wait for it).
  void BeginSurpriseRemoval();
  void Suspend(POWER_ACTION action);
  void Resume();
  bool IdleNow();
  // Stops the threads; after Remove, or when device add failed.
  void Shutdown();

  // Power policy (Wdf.h).
  NTSTATUS StopIdle(bool waitForD0);
  void ResumeIdle();
  NTSTATUS AssignIdleSettings(const WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS& settings);
  long IdleReferenceCount();
  WDF_POWER_DEVICE_STATE CurrentPowerState();
  bool WaitForPowerState(WDF_POWER_DEVICE_STATE state, std::chrono::milliseconds realTimeout);
  bool WaitForRemoval(std::chrono::milliseconds realTimeout);

  // Requests (all with the lock held).
  void EnqueueLocked(FxQueue& queue, std::shared_ptr<FxRequest> request, bool front, Deferred& later);
  void FinishLocked(std::shared_ptr<FxRequest> request, NTSTATUS status, ULONG_PTR information, Deferred& later);
  void ScheduleCancelLocked(FxRequest& request);
  void DispatchLocked(Deferred& later);
  void UpdateIdleLocked();
  // Started and not being removed.
  bool RunningLocked() const { return started_ && !removing_; }

  FxDriver* const driver;
  const DeviceConfig config;
  const WDF_PNPPOWER_EVENT_CALLBACKS pnp;
  const bool powerPolicyOwner;
  const unsigned number;  // in interface paths
  std::atomic<POWER_ACTION> systemAction{PowerActionNone};

  std::mutex lock;
  std::condition_variable changed;  // every change a waiter (power thread, StopIdle, host) may wait for

  // Guarded by the lock.
  std::vector<std::shared_ptr<FxQueue>> queues;
  FxQueue* defaultQueue = nullptr;

  struct Interface {
    GUID guid;
    std::u16string reference;
    io::InterfaceId id = 0;  // 0 while not published
    bool enabled = true;
  };
  std::vector<Interface> interfaces;
  std::vector<InterfaceRecord> interfaceHistory;
  std::optional<WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS> idleSettings;
  std::optional<WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS> wakeSettings;
  std::optional<WDF_DEVICE_PNP_CAPABILITIES> pnpCapabilities;

  Power power = Power::Off;
  WDF_POWER_DEVICE_STATE dxState = WdfPowerDeviceD3Final;  // while not in D0: the state it is in

 private:
  struct PowerTask {
    std::function<void()> work;
    bool done = false;
  };

  void RunOnPowerThread(std::function<void()> work);
  void RemoveNow(bool surprise);
  void PowerLoop();
  bool OnPowerThread() const { return std::this_thread::get_id() == powerThreadId_; }

  bool IdleEligibleLocked() const;
  bool NeedPowerUpLocked() const;
  std::size_t PowerManagedWaitingLocked() const;
  WDF_POWER_DEVICE_STATE IdleTargetLocked() const;
  void PowerUpLocked(std::unique_lock<std::mutex>& guard);
  void PowerDownLocked(std::unique_lock<std::mutex>& guard, WDF_POWER_DEVICE_STATE target, bool forIdle);
  // EvtIoStop for the presented requests of the power-managed (or the other) queues, then
  // waits for acknowledgement or completion; a purge also cancels what still waits.
  void StopQueuesLocked(std::unique_lock<std::mutex>& guard, bool powerManaged, ULONG action);
  bool AllRequestsDoneLocked() const;

  WorkerPool workers_;
  std::thread powerThread_;
  std::thread::id powerThreadId_;
  std::deque<PowerTask*> powerTasks_;  // guarded by the lock
  bool quit_ = false;
  bool surpriseRemovalPending_ = false;  // guarded by the lock

  // Guarded by the lock.
  bool started_ = false;
  bool failed_ = false;
  bool prepared_ = false;
  bool removing_ = false;
  bool removed_ = false;  // the removal has ended: the object is deleted
  bool systemSuspended_ = false;
  bool resumeToD0_ = false;
  bool dxForIdle_ = false;
  bool usbSuspended_ = false;
  std::size_t callbacksRunning_ = 0;  // queue callbacks and cancel routines on the workers
  long idleReferences_ = 0;
  bool idleEnabled_ = false;
  bool idleArmed_ = false;
  std::uint64_t idleDeadlineMs_ = 0;
  bool powerUpBlocked_ = false;  // after a failed D0 entry, until a new demand arrives
  std::uint64_t powerUpFailures_ = 0;
  NTSTATUS lastPowerUpFailure_ = STATUS_SUCCESS;

};

// Host-side records (FrameworkControl.h).
struct DriverHandle {
  DRIVER_OBJECT* object = nullptr;
  std::u16string registryPathText;
  UNICODE_STRING registryPath{};
  bool loading = false;
  bool bound = false;
  std::shared_ptr<FxDriver> driver;
  std::atomic<int> devices{0};
};

struct DeviceHandle {
  std::shared_ptr<FxDevice> device;
  DriverHandle* driver = nullptr;
};

}  // namespace ferrowyn::wdf

struct DRIVER_OBJECT {
  std::uint32_t magic;
  ferrowyn::wdf::DriverHandle* host;
};
