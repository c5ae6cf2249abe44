// The tiny test driver and its host harness.
#include "WdfTestDriver.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/wdf/FxBind.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Win32.h"

namespace wdftest {
namespace {

// Runs a small WDF driver inside the test process and plays both sides around it. Harness::Load
// enters TestEntry, which binds the framework library and creates the driver; adding a device runs
// OnDeviceAdd, which registers the power callbacks and creates both queues. The callbacks are
// plain functions without a test pointer, so they reach the log and hooks through Current(), and a
// Harness must be alive whenever one runs. Load, Add and Start go in that order. Call and the wait
// helpers act as the client that sends requests to those queues.
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DeviceContext, GetContext)

Harness* current = nullptr;

// Upper-case digits without prefix or padding. A 32-bit value needs at most 8 digits and the
// terminator, so 16 bytes suffice.
std::string Hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

void OnDriverCleanup(WDFOBJECT) { Current().log.Add("cleanup:driver"); }
void OnDeviceCleanup(WDFOBJECT) { Current().log.Add("cleanup:device"); }

NTSTATUS OnPrepareHardware(WDFDEVICE, WDFCMRESLIST, WDFCMRESLIST) {
  Current().log.Add("prepare");
  return Current().hooks.prepare ? Current().hooks.prepare() : STATUS_SUCCESS;
}

NTSTATUS OnReleaseHardware(WDFDEVICE, WDFCMRESLIST) {
  Current().log.Add("release");
  return STATUS_SUCCESS;
}

NTSTATUS OnD0Entry(WDFDEVICE, WDF_POWER_DEVICE_STATE previous) {
  Current().log.Add("D0Entry:" + std::to_string(previous));
  return Current().hooks.d0Entry ? Current().hooks.d0Entry(previous) : STATUS_SUCCESS;
}

NTSTATUS OnD0Exit(WDFDEVICE, WDF_POWER_DEVICE_STATE target) {
  Current().log.Add("D0Exit:" + std::to_string(target));
  return Current().hooks.d0Exit ? Current().hooks.d0Exit(target) : STATUS_SUCCESS;
}

void OnSurpriseRemoval(WDFDEVICE) { Current().log.Add("surprise"); }

void OnIoDefault(WDFQUEUE queue, WDFREQUEST request, std::size_t out, std::size_t in, ULONG code) {
  if (code & kSequentialBit) {
    DeviceContext* context = GetContext(WdfIoQueueGetDevice(queue));
    // After a successful forward the request belongs to the sequential queue and may already be
    // completed, so nothing below touches it. After a failed one this callback still owns it and
    // has to complete it, or the client would wait forever.
    const NTSTATUS status = WdfRequestForwardToIoQueue(request, context->sequentialQueue);
    Current().log.Add(NT_SUCCESS(status) ? "forwarded" : "forward-failed");
    if (!NT_SUCCESS(status)) WdfRequestComplete(request, status);
    return;
  }
  // A hook takes over the request and with it the duty to complete it, now or later.
  if (Current().hooks.defaultIo) Current().hooks.defaultIo(request, out, in, code);
  else WdfRequestComplete(request, STATUS_SUCCESS);
}

void OnIoSequential(WDFQUEUE, WDFREQUEST request, std::size_t out, std::size_t in, ULONG code) {
  if (Current().hooks.sequentialIo) Current().hooks.sequentialIo(request, out, in, code);
  else WdfRequestComplete(request, STATUS_SUCCESS);
}

void OnIoStop(WDFQUEUE queue, WDFREQUEST request, ULONG flags) {
  DeviceContext* context = GetContext(WdfIoQueueGetDevice(queue));
  // A suspend (1) of a cancelable request (0x10000000) on the sequential queue logs as
  // "stop:S:10000001".
  Current().log.Add(std::string("stop:") + (queue == context->sequentialQueue ? "S:" : "D:") + Hex(flags));
  if (Current().hooks.ioStop) return Current().hooks.ioStop(queue, request, flags);
  // STATUS_CANCELLED means the cancel callback already has the request and will complete it, so
  // acknowledging it here would touch a request that is no longer ours.
  if ((flags & WdfRequestStopRequestCancelable) && WdfRequestUnmarkCancelable(request) == STATUS_CANCELLED) return;
  // TRUE puts the request back in its queue, which delivers it again once the device is powered.
  WdfRequestStopAcknowledge(request, TRUE);
}

NTSTATUS OnDeviceAdd(WDFDRIVER, PWDFDEVICE_INIT init) {
  WDF_PNPPOWER_EVENT_CALLBACKS pnp;
  WDF_PNPPOWER_EVENT_CALLBACKS_INIT(&pnp);
  pnp.EvtDevicePrepareHardware = OnPrepareHardware;
  pnp.EvtDeviceReleaseHardware = OnReleaseHardware;
  pnp.EvtDeviceD0Entry = OnD0Entry;
  pnp.EvtDeviceD0Exit = OnD0Exit;
  pnp.EvtDeviceSurpriseRemoval = OnSurpriseRemoval;
  // The settings on init have to be made before WdfDeviceCreate, which takes init over.
  WdfDeviceInitSetPnpPowerEventCallbacks(init, &pnp);
  WdfDeviceInitSetIoType(init, WdfDeviceIoBuffered);
  WdfDeviceInitSetPowerPolicyOwnership(init, TRUE);

  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, DeviceContext);
  attributes.EvtCleanupCallback = OnDeviceCleanup;
  WDFDEVICE device;
  NTSTATUS status = WdfDeviceCreate(&init, &attributes, &device);
  if (!NT_SUCCESS(status)) return status;
  status = WdfDeviceCreateDeviceInterface(device, &kInterface, nullptr);
  if (!NT_SUCCESS(status)) return status;

  DeviceContext* context = GetContext(device);
  WDF_IO_QUEUE_CONFIG config;
  WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&config, WdfIoQueueDispatchParallel);
  // This queue keeps delivering while the device is in low power, whereas the sequential one holds
  // its requests until D0.
  config.PowerManaged = WdfFalse;
  config.EvtIoDeviceControl = OnIoDefault;
  config.EvtIoStop = OnIoStop;
  status = WdfIoQueueCreate(device, &config, WDF_NO_OBJECT_ATTRIBUTES, &context->defaultQueue);
  if (!NT_SUCCESS(status)) return status;
  // The init call clears the whole struct, so callbacks set for the default queue do not carry
  // over and OnIoStop is assigned again.
  WDF_IO_QUEUE_CONFIG_INIT(&config, WdfIoQueueDispatchSequential);
  config.PowerManaged = WdfTrue;
  config.EvtIoDeviceControl = OnIoSequential;
  config.EvtIoStop = OnIoStop;
  return WdfIoQueueCreate(device, &config, WDF_NO_OBJECT_ATTRIBUTES, &context->sequentialQueue);
}

NTSTATUS StandardDriverEntry(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath) {
  WDF_DRIVER_CONFIG config;
  WDF_DRIVER_CONFIG_INIT(&config, OnDeviceAdd);
  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
  attributes.EvtCleanupCallback = OnDriverCleanup;
  return WdfDriverCreate(driverObject, registryPath, &attributes, &config, WDF_NO_HANDLE);
}

// The test's counterpart of the framework's entry stub.
NTSTATUS TestEntry(PVOID loaderInterface, PVOID, PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath) {
  // Binding comes first because Wdf calls go through the function table it supplies. That holds
  // for a driverEntry hook too, which replaces StandardDriverEntry but not this step.
  const NTSTATUS status = FxBindFrameworkLibrary(loaderInterface, driverObject, u"WUDFx02000", 2, 15);
  if (!NT_SUCCESS(status)) return status;
  if (Current().hooks.driverEntry) return Current().hooks.driverEntry(driverObject, registryPath);
  return StandardDriverEntry(driverObject, registryPath);
}

}  // namespace

void Log::Add(std::string entry) {
  std::lock_guard guard(lock_);
  entries_.push_back(std::move(entry));
  added_.notify_all();
}

std::vector<std::string> Log::Entries() {
  std::lock_guard guard(lock_);
  return entries_;
}

std::size_t Log::Count(const std::string& entry) {
  std::lock_guard guard(lock_);
  return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry));
}

bool Log::WaitFor(const std::string& entry, std::size_t times, std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  // Entries logged before the call count as well, so a wait that starts late returns at once.
  // False means the timeout passed with fewer than `times` matches.
  return added_.wait_for(guard, timeout, [&] {
    return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry)) >= times;
  });
}

int Log::IndexOf(const std::string& entry) {
  std::lock_guard guard(lock_);
  auto it = std::find(entries_.begin(), entries_.end(), entry);
  return it == entries_.end() ? -1 : static_cast<int>(it - entries_.begin());
}

Harness::Harness() {
  // A second live Harness would redirect the first one's callbacks to the wrong log and hooks, so
  // the process stops instead.
  if (current != nullptr) std::abort();
  current = this;
}

Harness::~Harness() {
  // The device goes before its driver. Both steps run callbacks that log through Current(), so
  // `current` is cleared last, and the clock scale is put back for the next test.
  if (device != nullptr) Remove();
  if (driver != nullptr) ferrowyn::wdf::UnloadDriver(driver);
  ferrowyn::clock::SetScale(1);
  current = nullptr;
}

Harness& Current() { return *current; }

NTSTATUS Harness::Load() { return ferrowyn::wdf::LoadDriver(TestEntry, &driver); }
NTSTATUS Harness::Add(const ferrowyn::wdf::DeviceConfig& config) { return ferrowyn::wdf::AddDevice(driver, config, &device); }
NTSTATUS Harness::Start() { return ferrowyn::wdf::StartDevice(device); }

bool Harness::Bring(const ferrowyn::wdf::DeviceConfig& config) {
  // Stops at the first failure; whatever was created by then is left for the destructor.
  return NT_SUCCESS(Load()) && NT_SUCCESS(Add(config)) && NT_SUCCESS(Start());
}

void Harness::Remove(bool surprise) {
  if (surprise) ferrowyn::wdf::SurpriseRemoveDevice(device);
  else ferrowyn::wdf::RemoveDevice(device);
  // Keeps the destructor from removing the device a second time.
  device = nullptr;
}

HANDLE Harness::Open() { return ferrowyn::io::OpenDeviceInterface(kInterface); }

NTSTATUS Harness::AssignIdle(ULONG timeoutMs, DEVICE_POWER_STATE dx) {
  WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS settings{};
  settings.Size = sizeof settings;
  settings.IdleCaps = IdleCannotWakeFromS0;
  settings.DxState = dx;
  settings.IdleTimeout = timeoutMs;
  settings.UserControlOfIdleSettings = IdleAllowUserControl;
  settings.Enabled = WdfTrue;
  settings.PowerUpIdleDeviceOnSystemWake = WdfUseDefault;
  settings.IdleTimeoutType = DriverManagedIdleTimeout;
  settings.ExcludeD3Cold = WdfUseDefault;
  return WdfDeviceAssignS0IdleSettings(Device(), &settings);
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so even a zero timeout gives it one chance.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool WaitReal(HANDLE event, std::chrono::milliseconds timeout) {
  // The wait runs on the scaled clock: 20 s at scale 1000 becomes 20,000,000 virtual ms. The cap
  // of 4.0e9 keeps the value within a DWORD and below INFINITE (4,294,967,295).
  const double virtualMs = static_cast<double>(timeout.count()) * ferrowyn::clock::Scale();
  return WaitForSingleObject(event, static_cast<DWORD>(std::min(virtualMs, 4.0e9))) == WAIT_OBJECT_0;
}

Call::Call(std::size_t outputLength) : output(outputLength) {
  // Manual reset, so Wait and Signalled can look at the event repeatedly without consuming the
  // signal.
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

Call::~Call() { CloseHandle(overlapped.hEvent); }

BOOL Call::Send(HANDLE file, ULONG code, std::span<const std::uint8_t> input) {
  // A request still in progress gives FALSE with ERROR_IO_PENDING in `error`. The overlapped and
  // the output buffer are members, so this object must stay alive until the request finishes.
  const BOOL result =
      DeviceIoControl(file, code, const_cast<std::uint8_t*>(input.data()), static_cast<DWORD>(input.size()),
                      output.empty() ? nullptr : output.data(), static_cast<DWORD>(output.size()), &bytes, &overlapped);
  error = result ? 0 : GetLastError();
  return result;
}

bool Call::Wait(std::chrono::milliseconds timeout) { return WaitReal(overlapped.hEvent, timeout); }

bool Call::Signalled() { return WaitForSingleObject(overlapped.hEvent, 0) == WAIT_OBJECT_0; }

BOOL Call::Result(HANDLE file) {
  // Blocks without a timeout; where a request might hang, call Wait first.
  const BOOL result = GetOverlappedResult(file, &overlapped, &bytes, TRUE);
  error = result ? 0 : GetLastError();
  return result;
}

}  // namespace wdftest
