// The driver framework of the stand-in, in the shape of UMDF 2.15 as the driver uses it:
// driver and device objects with typed contexts, device init with the PnP and power
// callbacks, device interfaces, the parallel and the sequential (power-managed) queue,
// requests, memory objects, the hardware key, device properties, idle and wake settings.
// The USB target functions are in WdfUsb.h. Declarations are written for this project
// from what the driver relies on; structure sizes match those the driver writes.
//
// Behaviour the driver relies on (see FrameworkControl.h for the host's side):
// - PnP and power callbacks run one at a time, on a power thread of the framework; EvtIoStop
//   during a power-down or a purge runs there too. Queue callbacks and cancel routines run on
//   worker threads of the framework (never on a client's thread).
// - The default queue presents requests at once, on several threads, in every power state.
// - The sequential queue presents its next request only after the current one has been
//   completed (or forwarded or requeued) and its callback has returned, and only in D0;
//   a request arriving while the device idles in Dx brings it back to D0 first.
// - A request is completed exactly once; the framework stops a test on misuse (see
//   FxRequest.cpp for the list). A request must be unmarked before it is completed or
//   requeued; a cancelable request cannot be forwarded.
// - Cancel: exactly one of WdfRequestUnmarkCancelable (STATUS_SUCCESS) and the cancel
//   routine gets a cancelable request. Once the routine was called or is about to be, unmark
//   answers STATUS_CANCELLED (and STATUS_INVALID_PARAMETER for a request not marked).
//   WdfRequestMarkCancelable on a request whose cancel already arrived hands it to the cancel
//   routine at once, on a worker thread, as if the cancel had come just after the marking.
//   The routine may complete the request at any moment after that: a driver that also
//   unmarks it elsewhere keeps the two apart with a lock of its own.
// - EvtIoStop carries WdfRequestStopRequestCancelable when the request is marked cancelable
//   or its cancel routine was called or is about to be. WdfRequestStopAcknowledge(TRUE)
//   gives the request back: after a suspend it is presented again once the device is back in
//   D0, after a purge it is completed with STATUS_CANCELLED. EvtIoStop may race with the
//   driver completing the request on another thread, as on Windows.
// - WdfDeviceStopIdle with WaitForD0 returns once D0 entry has run (on the power thread); on
//   the power thread itself it returns at once from D0 entry and stops the process
//   elsewhere (it would wait for ever). It fails with STATUS_INVALID_DEVICE_STATE, taking no
//   reference, once the device's removal began.
#pragma once

#include <cstddef>

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"

// Handles: opaque, distinct types; every one converts to WDFOBJECT.
using WDFOBJECT = void*;
using WDFDRIVER = struct WDFDRIVER__*;
using WDFDEVICE = struct WDFDEVICE__*;
using WDFQUEUE = struct WDFQUEUE__*;
using WDFREQUEST = struct WDFREQUEST__*;
using WDFMEMORY = struct WDFMEMORY__*;
using WDFKEY = struct WDFKEY__*;
using WDFCMRESLIST = struct WDFCMRESLIST__*;
using WDFUSBDEVICE = struct WDFUSBDEVICE__*;
using WDFUSBINTERFACE = struct WDFUSBINTERFACE__*;
using WDFUSBPIPE = struct WDFUSBPIPE__*;
using PWDFDEVICE_INIT = struct WDFDEVICE_INIT*;
using PDRIVER_OBJECT = struct DRIVER_OBJECT*;

enum WDF_TRI_STATE : int { WdfFalse = 0, WdfTrue = 1, WdfUseDefault = 2 };

// ---- Objects, attributes and contexts ----
enum WDF_EXECUTION_LEVEL : int { WdfExecutionLevelInvalid = 0, WdfExecutionLevelInheritFromParent, WdfExecutionLevelPassive };
enum WDF_SYNCHRONIZATION_SCOPE : int { WdfSynchronizationScopeInvalid = 0, WdfSynchronizationScopeInheritFromParent, WdfSynchronizationScopeDevice, WdfSynchronizationScopeQueue, WdfSynchronizationScopeNone };

using PFN_WDF_OBJECT_CONTEXT_CLEANUP = void (*)(WDFOBJECT object);
using PFN_WDF_OBJECT_CONTEXT_DESTROY = void (*)(WDFOBJECT object);

struct WDF_OBJECT_CONTEXT_TYPE_INFO {
  ULONG Size;
  const char* ContextName;
  std::size_t ContextSize;
};
using PCWDF_OBJECT_CONTEXT_TYPE_INFO = const WDF_OBJECT_CONTEXT_TYPE_INFO*;

struct WDF_OBJECT_ATTRIBUTES {
  ULONG Size;
  PFN_WDF_OBJECT_CONTEXT_CLEANUP EvtCleanupCallback;
  PFN_WDF_OBJECT_CONTEXT_DESTROY EvtDestroyCallback;
  WDF_EXECUTION_LEVEL ExecutionLevel;
  WDF_SYNCHRONIZATION_SCOPE SynchronizationScope;
  WDFOBJECT ParentObject;
  std::size_t ContextSizeOverride;
  PCWDF_OBJECT_CONTEXT_TYPE_INFO ContextTypeInfo;
};
using PWDF_OBJECT_ATTRIBUTES = WDF_OBJECT_ATTRIBUTES*;
#define WDF_NO_OBJECT_ATTRIBUTES nullptr
#define WDF_NO_HANDLE nullptr

inline void WDF_OBJECT_ATTRIBUTES_INIT(PWDF_OBJECT_ATTRIBUTES attributes) {
  *attributes = {};
  attributes->Size = sizeof(WDF_OBJECT_ATTRIBUTES);
  attributes->ExecutionLevel = WdfExecutionLevelInheritFromParent;
  attributes->SynchronizationScope = WdfSynchronizationScopeInheritFromParent;
}

// The context of an object; created zeroed with the object.
PVOID WdfObjectGetTypedContextWorker(WDFOBJECT handle, PCWDF_OBJECT_CONTEXT_TYPE_INFO typeInfo);

#define WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(_type, _accessor)                                   \
  inline const WDF_OBJECT_CONTEXT_TYPE_INFO WDF_##_type##_TYPE_INFO = {                        \
      sizeof(WDF_OBJECT_CONTEXT_TYPE_INFO), #_type, sizeof(_type)};                            \
  inline _type* _accessor(WDFOBJECT handle) {                                                  \
    return static_cast<_type*>(WdfObjectGetTypedContextWorker(handle, &WDF_##_type##_TYPE_INFO)); \
  }
#define WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(_attributes, _type) \
  do {                                                              \
    WDF_OBJECT_ATTRIBUTES_INIT(_attributes);                        \
    (_attributes)->ContextTypeInfo = &WDF_##_type##_TYPE_INFO;      \
  } while (0)

// Deletes a memory object, a key or another object the driver created.
void WdfObjectDelete(WDFOBJECT object);

// ---- Driver ----
using PFN_WDF_DRIVER_DEVICE_ADD = NTSTATUS (*)(WDFDRIVER driver, PWDFDEVICE_INIT deviceInit);
using PFN_WDF_DRIVER_UNLOAD = void (*)(WDFDRIVER driver);

struct WDF_DRIVER_CONFIG {
  ULONG Size;
  PFN_WDF_DRIVER_DEVICE_ADD EvtDriverDeviceAdd;
  PFN_WDF_DRIVER_UNLOAD EvtDriverUnload;
  ULONG DriverInitFlags;
  ULONG DriverPoolTag;
};
using PWDF_DRIVER_CONFIG = WDF_DRIVER_CONFIG*;

inline void WDF_DRIVER_CONFIG_INIT(PWDF_DRIVER_CONFIG config, PFN_WDF_DRIVER_DEVICE_ADD deviceAdd) {
  *config = {};
  config->Size = sizeof(WDF_DRIVER_CONFIG);
  config->EvtDriverDeviceAdd = deviceAdd;
}

// Fault name "WdfDriverCreate".
NTSTATUS WdfDriverCreate(PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath,
                         PWDF_OBJECT_ATTRIBUTES driverAttributes, PWDF_DRIVER_CONFIG driverConfig,
                         WDFDRIVER* driver);

// The driver library's entry, called by the framework's stub FxDriverEntryUm.
extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath);

// ---- Device init, device, interfaces ----
enum WDF_POWER_DEVICE_STATE : int {
  WdfPowerDeviceInvalid = 0,
  WdfPowerDeviceD0,
  WdfPowerDeviceD1,
  WdfPowerDeviceD2,
  WdfPowerDeviceD3,
  WdfPowerDeviceD3Final,
  WdfPowerDevicePrepareForHibernation,
  WdfPowerDeviceMaximum,
};

using PFN_WDF_DEVICE_D0_ENTRY = NTSTATUS (*)(WDFDEVICE device, WDF_POWER_DEVICE_STATE previousState);
using PFN_WDF_DEVICE_D0_EXIT = NTSTATUS (*)(WDFDEVICE device, WDF_POWER_DEVICE_STATE targetState);
using PFN_WDF_DEVICE_PREPARE_HARDWARE = NTSTATUS (*)(WDFDEVICE device, WDFCMRESLIST resourcesRaw,
                                                     WDFCMRESLIST resourcesTranslated);
using PFN_WDF_DEVICE_RELEASE_HARDWARE = NTSTATUS (*)(WDFDEVICE device, WDFCMRESLIST resourcesTranslated);
using PFN_WDF_DEVICE_SURPRISE_REMOVAL = void (*)(WDFDEVICE device);

struct WDF_PNPPOWER_EVENT_CALLBACKS {
  ULONG Size;
  PFN_WDF_DEVICE_D0_ENTRY EvtDeviceD0Entry;
  PFN_WDF_DEVICE_D0_EXIT EvtDeviceD0Exit;
  PFN_WDF_DEVICE_PREPARE_HARDWARE EvtDevicePrepareHardware;
  PFN_WDF_DEVICE_RELEASE_HARDWARE EvtDeviceReleaseHardware;
  PFN_WDF_DEVICE_SURPRISE_REMOVAL EvtDeviceSurpriseRemoval;
};
using PWDF_PNPPOWER_EVENT_CALLBACKS = WDF_PNPPOWER_EVENT_CALLBACKS*;

inline void WDF_PNPPOWER_EVENT_CALLBACKS_INIT(PWDF_PNPPOWER_EVENT_CALLBACKS callbacks) {
  *callbacks = {};
  callbacks->Size = sizeof(WDF_PNPPOWER_EVENT_CALLBACKS);
}

enum WDF_DEVICE_IO_TYPE : int { WdfDeviceIoUndefined = 0, WdfDeviceIoNeither, WdfDeviceIoBuffered, WdfDeviceIoDirect };

void WdfDeviceInitSetPnpPowerEventCallbacks(PWDFDEVICE_INIT deviceInit, PWDF_PNPPOWER_EVENT_CALLBACKS callbacks);
void WdfDeviceInitSetIoType(PWDFDEVICE_INIT deviceInit, WDF_DEVICE_IO_TYPE ioType);
void WdfDeviceInitSetPowerPolicyOwnership(PWDFDEVICE_INIT deviceInit, BOOLEAN isPowerPolicyOwner);

// Fault names "WdfDeviceCreate", "WdfDeviceCreateDeviceInterface".
NTSTATUS WdfDeviceCreate(PWDFDEVICE_INIT* deviceInit, PWDF_OBJECT_ATTRIBUTES deviceAttributes, WDFDEVICE* device);
NTSTATUS WdfDeviceCreateDeviceInterface(WDFDEVICE device, const GUID* interfaceClassGuid,
                                        PCUNICODE_STRING referenceString);
void WdfDeviceSetDeviceInterfaceState(WDFDEVICE device, const GUID* interfaceClassGuid,
                                      PCUNICODE_STRING referenceString, BOOLEAN isInterfaceEnabled);

// ---- Queues ----
enum WDF_IO_QUEUE_DISPATCH_TYPE : int {
  WdfIoQueueDispatchInvalid = 0,
  WdfIoQueueDispatchSequential,
  WdfIoQueueDispatchParallel,
  WdfIoQueueDispatchManual,
};

using PFN_WDF_IO_QUEUE_IO_DEVICE_CONTROL = void (*)(WDFQUEUE queue, WDFREQUEST request, std::size_t outputBufferLength,
                                                    std::size_t inputBufferLength, ULONG ioControlCode);
using PFN_WDF_IO_QUEUE_IO_STOP = void (*)(WDFQUEUE queue, WDFREQUEST request, ULONG actionFlags);

struct WDF_IO_QUEUE_CONFIG {
  ULONG Size;
  WDF_IO_QUEUE_DISPATCH_TYPE DispatchType;
  WDF_TRI_STATE PowerManaged;
  BOOLEAN AllowZeroLengthRequests;
  BOOLEAN DefaultQueue;
  PFN_WDF_IO_QUEUE_IO_DEVICE_CONTROL EvtIoDeviceControl;
  PFN_WDF_IO_QUEUE_IO_STOP EvtIoStop;
  union {
    struct {
      ULONG NumberOfPresentedRequests;
    } Parallel;
  } Settings;
};
using PWDF_IO_QUEUE_CONFIG = WDF_IO_QUEUE_CONFIG*;

inline void WDF_IO_QUEUE_CONFIG_INIT(PWDF_IO_QUEUE_CONFIG config, WDF_IO_QUEUE_DISPATCH_TYPE dispatchType) {
  *config = {};
  config->Size = sizeof(WDF_IO_QUEUE_CONFIG);
  config->PowerManaged = WdfUseDefault;
  config->DispatchType = dispatchType;
  if (dispatchType == WdfIoQueueDispatchParallel) config->Settings.Parallel.NumberOfPresentedRequests = 0xFFFFFFFF;
}
inline void WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(PWDF_IO_QUEUE_CONFIG config, WDF_IO_QUEUE_DISPATCH_TYPE dispatchType) {
  WDF_IO_QUEUE_CONFIG_INIT(config, dispatchType);
  config->DefaultQueue = TRUE;
}

// Fault name "WdfIoQueueCreate" (each queue is one use).
NTSTATUS WdfIoQueueCreate(WDFDEVICE device, PWDF_IO_QUEUE_CONFIG config, PWDF_OBJECT_ATTRIBUTES queueAttributes,
                          WDFQUEUE* queue);
WDFDEVICE WdfIoQueueGetDevice(WDFQUEUE queue);

// ---- Requests ----
enum WDF_REQUEST_TYPE : int {
  WdfRequestTypeCreate = 0x0,
  WdfRequestTypeClose = 0x2,
  WdfRequestTypeRead = 0x3,
  WdfRequestTypeWrite = 0x4,
  WdfRequestTypeDeviceControl = 0xE,
  WdfRequestTypeDeviceControlInternal = 0xF,
};

struct WDF_REQUEST_PARAMETERS {
  USHORT Size;
  UCHAR MinorFunction;
  WDF_REQUEST_TYPE Type;
  union {
    struct {
      std::size_t OutputBufferLength;
      std::size_t InputBufferLength;
      ULONG IoControlCode;
      PVOID Type3InputBuffer;
    } DeviceIoControl;
  } Parameters;
};
using PWDF_REQUEST_PARAMETERS = WDF_REQUEST_PARAMETERS*;

inline void WDF_REQUEST_PARAMETERS_INIT(PWDF_REQUEST_PARAMETERS parameters) {
  *parameters = {};
  parameters->Size = sizeof(WDF_REQUEST_PARAMETERS);
}

using PFN_WDF_REQUEST_CANCEL = void (*)(WDFREQUEST request);

// EvtIoStop action flags.
constexpr ULONG WdfRequestStopActionInvalid = 0;
constexpr ULONG WdfRequestStopActionSuspend = 0x01;
constexpr ULONG WdfRequestStopActionPurge = 0x02;
constexpr ULONG WdfRequestStopRequestCancelable = 0x10000000;

void WdfRequestGetParameters(WDFREQUEST request, PWDF_REQUEST_PARAMETERS parameters);
// The buffers are the I/O stand-in's system buffers (platform/io/IoRequest.h): the output is
// not zeroed for the driver, and input and output may be one buffer with the input at its
// start, so a driver reads its input before it writes its output and writes every byte it
// reports. Fault names "WdfRequestRetrieveInputBuffer", "WdfRequestRetrieveOutputBuffer".
NTSTATUS WdfRequestRetrieveInputBuffer(WDFREQUEST request, std::size_t minimumRequiredSize, PVOID* buffer,
                                       std::size_t* length);
NTSTATUS WdfRequestRetrieveOutputBuffer(WDFREQUEST request, std::size_t minimumRequiredSize, PVOID* buffer,
                                        std::size_t* length);
void WdfRequestComplete(WDFREQUEST request, NTSTATUS status);
void WdfRequestCompleteWithInformation(WDFREQUEST request, NTSTATUS status, ULONG_PTR information);
// Fault name "WdfRequestForwardToIoQueue".
NTSTATUS WdfRequestForwardToIoQueue(WDFREQUEST request, WDFQUEUE destinationQueue);
void WdfRequestMarkCancelable(WDFREQUEST request, PFN_WDF_REQUEST_CANCEL evtRequestCancel);
NTSTATUS WdfRequestUnmarkCancelable(WDFREQUEST request);
void WdfRequestStopAcknowledge(WDFREQUEST request, BOOLEAN requeue);
WDFQUEUE WdfRequestGetIoQueue(WDFREQUEST request);

// ---- Memory ----
enum POOL_TYPE : int { NonPagedPool = 0, PagedPool = 1, NonPagedPoolNx = 512 };

// Fault name "WdfMemoryCreate".
NTSTATUS WdfMemoryCreate(PWDF_OBJECT_ATTRIBUTES attributes, POOL_TYPE poolType, ULONG poolTag, std::size_t bufferSize,
                         WDFMEMORY* memory, PVOID* buffer);
PVOID WdfMemoryGetBuffer(WDFMEMORY memory, std::size_t* bufferSize);

enum WDF_MEMORY_DESCRIPTOR_TYPE : int {
  WdfMemoryDescriptorTypeInvalid = 0,
  WdfMemoryDescriptorTypeBuffer,
  WdfMemoryDescriptorTypeMdl,
  WdfMemoryDescriptorTypeHandle,
};

struct WDF_MEMORY_DESCRIPTOR {
  WDF_MEMORY_DESCRIPTOR_TYPE Type;
  union {
    struct {
      PVOID Buffer;
      ULONG Length;
    } BufferType;
  } u;
};
using PWDF_MEMORY_DESCRIPTOR = WDF_MEMORY_DESCRIPTOR*;

inline void WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(PWDF_MEMORY_DESCRIPTOR descriptor, PVOID buffer, ULONG length) {
  *descriptor = {};
  descriptor->Type = WdfMemoryDescriptorTypeBuffer;
  descriptor->u.BufferType.Buffer = buffer;
  descriptor->u.BufferType.Length = length;
}

// ---- Registry (the device's hardware key) ----
constexpr ULONG PLUGPLAY_REGKEY_DEVICE = 1;
constexpr ULONG PLUGPLAY_REGKEY_DRIVER = 2;
constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001;
constexpr ACCESS_MASK KEY_READ = 0x20019;
constexpr ULONG REG_NONE = 0;
constexpr ULONG REG_SZ = 1;
constexpr ULONG REG_BINARY = 3;
constexpr ULONG REG_DWORD = 4;
constexpr ULONG REG_MULTI_SZ = 7;

// Fault names "WdfDeviceOpenRegistryKey", "WdfRegistryQueryValue".
NTSTATUS WdfDeviceOpenRegistryKey(WDFDEVICE device, ULONG deviceInstanceKeyType, ACCESS_MASK desiredAccess,
                                  PWDF_OBJECT_ATTRIBUTES keyAttributes, WDFKEY* key);
// STATUS_OBJECT_NAME_NOT_FOUND when the value is absent; STATUS_BUFFER_OVERFLOW-like
// failure (STATUS_BUFFER_TOO_SMALL) when it is longer than valueLength.
NTSTATUS WdfRegistryQueryValue(WDFKEY key, PCUNICODE_STRING valueName, ULONG valueLength, PVOID value,
                               PULONG valueLengthQueried, PULONG valueType);
void WdfRegistryClose(WDFKEY key);

// ---- Device properties and PnP capabilities ----
enum DEVICE_REGISTRY_PROPERTY : int { DevicePropertyDeviceDescription = 0, DevicePropertyHardwareID = 1 };

// Fault name "WdfDeviceQueryProperty". STATUS_BUFFER_TOO_SMALL when the value does not fit.
NTSTATUS WdfDeviceQueryProperty(WDFDEVICE device, DEVICE_REGISTRY_PROPERTY deviceProperty, ULONG bufferLength,
                                PVOID propertyBuffer, PULONG resultLength);

struct WDF_DEVICE_PNP_CAPABILITIES {
  ULONG Size;
  WDF_TRI_STATE LockSupported;
  WDF_TRI_STATE EjectSupported;
  WDF_TRI_STATE Removable;
  WDF_TRI_STATE DockDevice;
  WDF_TRI_STATE UniqueID;
  WDF_TRI_STATE SilentInstall;
  WDF_TRI_STATE SurpriseRemovalOK;
  WDF_TRI_STATE HardwareDisabled;
  WDF_TRI_STATE NoDisplayInUI;
  ULONG Address;
  ULONG UINumber;
};
static_assert(sizeof(WDF_DEVICE_PNP_CAPABILITIES) == 48);
using PWDF_DEVICE_PNP_CAPABILITIES = WDF_DEVICE_PNP_CAPABILITIES*;

inline void WDF_DEVICE_PNP_CAPABILITIES_INIT(PWDF_DEVICE_PNP_CAPABILITIES caps) {
  *caps = {};
  caps->Size = sizeof(WDF_DEVICE_PNP_CAPABILITIES);
  caps->LockSupported = caps->EjectSupported = caps->Removable = caps->DockDevice = WdfUseDefault;
  caps->UniqueID = caps->SilentInstall = caps->SurpriseRemovalOK = caps->HardwareDisabled = WdfUseDefault;
  caps->NoDisplayInUI = WdfUseDefault;
  caps->Address = 0xFFFFFFFF;
  caps->UINumber = 0xFFFFFFFF;
}

void WdfDeviceSetPnpCapabilities(WDFDEVICE device, PWDF_DEVICE_PNP_CAPABILITIES pnpCapabilities);

// ---- Power policy: idle and wake ----
enum DEVICE_POWER_STATE : int {
  PowerDeviceUnspecified = 0,
  PowerDeviceD0,
  PowerDeviceD1,
  PowerDeviceD2,
  PowerDeviceD3,
  PowerDeviceMaximum,
};
static_assert(PowerDeviceMaximum == 5);

enum WDF_POWER_POLICY_S0_IDLE_CAPABILITIES : int {
  IdleCapsInvalid = 0,
  IdleCannotWakeFromS0,
  IdleCanWakeFromS0,
  IdleUsbSelectiveSuspend,
};
enum WDF_POWER_POLICY_S0_IDLE_USER_CONTROL : int { IdleUserControlInvalid = 0, IdleDoNotAllowUserControl, IdleAllowUserControl };
enum WDF_POWER_POLICY_IDLE_TIMEOUT_TYPE : int { DriverManagedIdleTimeout = 0, SystemManagedIdleTimeout, SystemManagedIdleTimeoutWithHint };
enum WDF_POWER_POLICY_SX_WAKE_USER_CONTROL : int { WakeUserControlInvalid = 0, WakeDoNotAllowUserControl, WakeAllowUserControl };

struct WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS {
  ULONG Size;
  WDF_POWER_POLICY_S0_IDLE_CAPABILITIES IdleCaps;
  DEVICE_POWER_STATE DxState;
  ULONG IdleTimeout;
  WDF_POWER_POLICY_S0_IDLE_USER_CONTROL UserControlOfIdleSettings;
  WDF_TRI_STATE Enabled;
  WDF_TRI_STATE PowerUpIdleDeviceOnSystemWake;
  WDF_POWER_POLICY_IDLE_TIMEOUT_TYPE IdleTimeoutType;
  WDF_TRI_STATE ExcludeD3Cold;
};
static_assert(sizeof(WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS) == 36);
using PWDF_DEVICE_POWER_POLICY_IDLE_SETTINGS = WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS*;

struct WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS {
  ULONG Size;
  DEVICE_POWER_STATE DxState;
  WDF_POWER_POLICY_SX_WAKE_USER_CONTROL UserControlOfWakeSettings;
  WDF_TRI_STATE Enabled;
  BOOLEAN ArmForWakeIfChildrenAreArmedForWake;
  BOOLEAN IndicateChildWakeOnParentWake;
};
static_assert(sizeof(WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS) == 20);
using PWDF_DEVICE_POWER_POLICY_WAKE_SETTINGS = WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS*;

// Fault names "WdfDeviceAssignS0IdleSettings", "WdfDeviceAssignSxWakeSettings", "WdfDeviceStopIdle".
NTSTATUS WdfDeviceAssignS0IdleSettings(WDFDEVICE device, PWDF_DEVICE_POWER_POLICY_IDLE_SETTINGS settings);
NTSTATUS WdfDeviceAssignSxWakeSettings(WDFDEVICE device, PWDF_DEVICE_POWER_POLICY_WAKE_SETTINGS settings);
// Takes a power reference (only on success); with waitForD0 returns once the device is in D0.
NTSTATUS WdfDeviceStopIdleActual(WDFDEVICE device, BOOLEAN waitForD0, PVOID tag, LONG line, const char* file);
void WdfDeviceResumeIdleActual(WDFDEVICE device, PVOID tag, LONG line, const char* file);
#define WdfDeviceStopIdle(device, waitForD0) WdfDeviceStopIdleActual(device, waitForD0, nullptr, __LINE__, __FILE__)
#define WdfDeviceResumeIdle(device) WdfDeviceResumeIdleActual(device, nullptr, __LINE__, __FILE__)

enum POWER_ACTION : int {
  PowerActionNone = 0,
  PowerActionReserved,
  PowerActionSleep,
  PowerActionHibernate,
  PowerActionShutdown,
  PowerActionShutdownReset,
  PowerActionShutdownOff,
  PowerActionWarmEject,
  PowerActionDisplayOff,
};
POWER_ACTION WdfDeviceGetSystemPowerAction(WDFDEVICE device);
