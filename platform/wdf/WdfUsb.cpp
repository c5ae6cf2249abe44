// The USB target stand-in: USB device, interface 0 and pipe objects of a framework device,
// and the synchronous transfers that go from them to the device's backend.
//
// A USB target takes a snapshot of the backend's descriptor when it is created and keeps
// the backend alive. Objects are kept in one table keyed by the framework device; handles
// are the objects' addresses, checked against the set of live objects before use, so a
// stale handle gets an error instead of touching freed memory. The table lock is never
// held while the backend works: a transfer copies what it needs, then calls out.
#include "platform/wdf/WdfUsb.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

#include "platform/base/Faults.h"
#include "platform/usb/UsbBackend.h"
#include "platform/wdf/FrameworkControl.h"

namespace {

using ferrowyn::usb::PipeDescriptor;
using ferrowyn::usb::PipeType;
using ferrowyn::usb::UsbBackend;

// Pipes and interfaces point back to their device with raw pointers, so its name is needed before
// its definition. Ownership runs the other way, through unique_ptr, so a back pointer holds for as
// long as the object carrying it.
struct UsbDeviceObject;

// What a live handle names; a freed address may come back as another kind of object.
enum class Kind { Device, Interface, Pipe };

// The descriptor is a copy made at creation, while the two fields after it change later, under the
// table lock, and are read back by UsbPipeRecords.
struct PipeObject {
  static constexpr Kind kKind = Kind::Pipe;
  UsbDeviceObject* owner;
  PipeDescriptor descriptor;
  // Recorded for UsbPipeRecords; PipeTransfer does not consult it.
  bool noMaximumPacketSizeCheck = false;
  // Counts reset calls that found a live pipe, whatever the backend then answered.
  ULONG resets = 0;
};

struct InterfaceObject {
  static constexpr Kind kKind = Kind::Interface;
  UsbDeviceObject* owner;
  std::vector<std::unique_ptr<PipeObject>> pipes;
};

struct UsbDeviceObject {
  static constexpr Kind kKind = Kind::Device;
  std::shared_ptr<UsbBackend> backend;
  ULONG traits = 0;
  std::unique_ptr<InterfaceObject> interface0;  // none when the device has no interface 0
};

// byDevice owns the objects and live indexes their addresses. Both must change together under the
// lock, or Live would accept a freed object or refuse an existing one.
struct Table {
  std::mutex lock;
  std::map<WDFDEVICE, std::vector<std::unique_ptr<UsbDeviceObject>>> byDevice;
  std::unordered_map<const void*, Kind> live;
};

Table& Objects() {
  static Table table;
  return table;
}

// Call with the table lock held.
template <typename Object>
Object* Live(Table& table, const void* handle) {
  // The handle is only compared as an address here, so a stale one can be looked up without
  // reading its memory. The kind must match as well: a pipe handle given where a device is
  // expected yields null.
  auto it = table.live.find(handle);
  if (handle == nullptr || it == table.live.end() || it->second != Object::kKind) return nullptr;
  // The pointer is good only while the caller keeps the lock; after that ReleaseUsbTarget may free
  // the object.
  return static_cast<Object*>(const_cast<void*>(handle));
}

WDF_USB_PIPE_TYPE FrameworkPipeType(PipeType type) {
  switch (type) {
    case PipeType::Control: return WdfUsbPipeTypeControl;
    case PipeType::Isochronous: return WdfUsbPipeTypeIsochronous;
    case PipeType::Bulk: return WdfUsbPipeTypeBulk;
    case PipeType::Interrupt: return WdfUsbPipeTypeInterrupt;
  }
  // Reached for a value that none of the cases names.
  return WdfUsbPipeTypeInvalid;
}

// In USB, bit 7 of an endpoint address gives the direction: 0x81 is IN, 0x01 is OUT.
bool IsIn(const PipeDescriptor& pipe) { return (pipe.endpointAddress & 0x80) != 0; }

// An empty result means carry on. An injected value is handed back as the call's status without
// checking that it is a failure code.
std::optional<NTSTATUS> InjectedFailure(std::string_view call) {
  if (auto value = ferrowyn::faults::Fail(call)) return static_cast<NTSTATUS>(*value);
  return std::nullopt;
}

// The backend's time-out for a transfer: relative 100-ns units rounded up to milliseconds.
NTSTATUS TimeoutOf(const WDF_REQUEST_SEND_OPTIONS* options, ULONG* timeoutMs) {
  *timeoutMs = ferrowyn::wdf::kUsbNoTimeout;
  if (options == nullptr) return STATUS_SUCCESS;
  if (options->Size != sizeof(WDF_REQUEST_SEND_OPTIONS)) return STATUS_INVALID_PARAMETER;
  // A zero time-out counts as none even with the flag set, so the no-time-out value stored above
  // stays in place.
  if ((options->Flags & WDF_REQUEST_SEND_OPTION_TIMEOUT) == 0 || options->Timeout == 0) return STATUS_SUCCESS;
  if (options->Timeout > 0) return STATUS_INVALID_PARAMETER;
  // Adding 1 before negating keeps the value in range: the smallest LONGLONG, -2^63, becomes
  // 2^63-1, and the final unsigned +1 gives 2^63.
  const ULONGLONG units = static_cast<ULONGLONG>(-(options->Timeout + 1)) + 1;  // no overflow at the minimum
  // 10000 units make a millisecond: 1 unit gives 1 ms, 10000 give 1 and 10001 give 2. The clamp
  // that follows stops one below kUsbNoTimeout, so a very long finite time-out can't turn into
  // "none".
  const ULONGLONG ms = (units + 9999) / 10000;
  *timeoutMs = static_cast<ULONG>(std::min<ULONGLONG>(ms, ferrowyn::wdf::kUsbNoTimeout - 1));
  return STATUS_SUCCESS;
}

// The bytes a memory descriptor names; only buffer descriptors exist in the stand-in.
NTSTATUS BufferOf(const WDF_MEMORY_DESCRIPTOR* descriptor, std::span<std::uint8_t>* buffer) {
  if (descriptor->Type != WdfMemoryDescriptorTypeBuffer) return STATUS_INVALID_PARAMETER;
  // A null buffer is accepted when its length is zero, and then names an empty span.
  if (descriptor->u.BufferType.Buffer == nullptr && descriptor->u.BufferType.Length != 0) return STATUS_INVALID_PARAMETER;
  *buffer = {static_cast<std::uint8_t*>(descriptor->u.BufferType.Buffer), descriptor->u.BufferType.Length};
  return STATUS_SUCCESS;
}

// What a transfer needs once the lock is dropped. The shared pointer keeps the backend alive even
// if the device's target is released while the transfer runs.
struct PipeTarget {
  std::shared_ptr<UsbBackend> backend;
  PipeDescriptor descriptor;
};

std::optional<PipeTarget> TargetOf(WDFUSBPIPE handle) {
  Table& table = Objects();
  std::lock_guard guard(table.lock);
  PipeObject* pipe = Live<PipeObject>(table, handle);
  if (pipe == nullptr) return std::nullopt;
  // Copied while the guard is still held, because the pipe and its owner may be freed as soon as
  // it goes.
  return PipeTarget{pipe->owner->backend, pipe->descriptor};
}

// Shared body of the pipe read and write: the fault comes first, then the handle, direction,
// memory and options are checked, and the backend is called only when all of them pass.
NTSTATUS PipeTransfer(std::string_view call, bool in, WDFUSBPIPE pipe, PWDF_REQUEST_SEND_OPTIONS options,
                      PWDF_MEMORY_DESCRIPTOR memoryDescriptor, PULONG bytes) {
  // Cleared before any check, so an early return reports zero bytes.
  if (bytes != nullptr) *bytes = 0;
  if (auto failure = InjectedFailure(call)) return *failure;
  auto target = TargetOf(pipe);
  if (!target) return STATUS_INVALID_HANDLE;
  // A read needs an IN pipe and a write an OUT pipe; reading from endpoint 0x02 stops here.
  if (IsIn(target->descriptor) != in) return STATUS_INVALID_DEVICE_REQUEST;
  if (memoryDescriptor == nullptr) return STATUS_INVALID_PARAMETER;
  std::span<std::uint8_t> buffer;
  if (NTSTATUS status = BufferOf(memoryDescriptor, &buffer); !NT_SUCCESS(status)) return status;
  ULONG timeoutMs = 0;
  if (NTSTATUS status = TimeoutOf(options, &timeoutMs); !NT_SUCCESS(status)) return status;

  const std::uint8_t endpoint = target->descriptor.endpointAddress;
  // The pipe's type is not looked at, so an interrupt pipe also goes through BulkRead or
  // BulkWrite. No lock is held during the call.
  const ferrowyn::usb::TransferResult result = in ? target->backend->BulkRead(endpoint, buffer, timeoutMs)
                                                  : target->backend->BulkWrite(endpoint, buffer, timeoutMs);
  // The count is capped at the buffer: a backend reporting 600 bytes for a 512-byte buffer yields
  // 512. It is stored even when the status is a failure, so a partial count still reaches the
  // caller.
  if (bytes != nullptr) *bytes = std::min<ULONG>(result.bytes, static_cast<ULONG>(buffer.size()));
  return result.status;
}

}  // namespace

NTSTATUS WdfUsbTargetDeviceCreate(WDFDEVICE device, PWDF_OBJECT_ATTRIBUTES attributes, WDFUSBDEVICE* usbDevice) {
  UNREFERENCED_PARAMETER(attributes);
  if (usbDevice == nullptr) return STATUS_INVALID_PARAMETER;
  *usbDevice = nullptr;
  if (auto failure = InjectedFailure("WdfUsbTargetDeviceCreate")) return *failure;
  if (device == nullptr) return STATUS_INVALID_HANDLE;
  // A device without a backend is not caught here; CreateUsbTargetOn turns the null pointer into
  // its own status.
  return ferrowyn::wdf::CreateUsbTargetOn(device, ferrowyn::wdf::UsbBackendOf(device), usbDevice);
}

namespace ferrowyn::wdf {

// Builds the whole object tree privately, then registers it in one go under the lock, so other
// threads never find a half-made target.
NTSTATUS CreateUsbTargetOn(WDFDEVICE device, std::shared_ptr<usb::UsbBackend> backend, WDFUSBDEVICE* usbDevice) {
  if (usbDevice == nullptr || device == nullptr) return STATUS_INVALID_PARAMETER;
  *usbDevice = nullptr;
  if (!backend) return STATUS_DEVICE_NOT_CONNECTED;

  // Asked once and before the lock is taken, since this calls into the backend. Later answers from
  // the backend don't alter the objects.
  const ferrowyn::usb::DeviceDescriptor descriptor = backend->Descriptor();
  auto object = std::make_unique<UsbDeviceObject>();
  object->backend = std::move(backend);
  object->traits = descriptor.traits;
  // Without interface 0 the pointer stays null and any pipes in the descriptor are ignored.
  if (descriptor.hasInterface0) {
    object->interface0 = std::make_unique<InterfaceObject>();
    object->interface0->owner = object.get();
    for (const PipeDescriptor& pipe : descriptor.pipes)
      object->interface0->pipes.push_back(std::make_unique<PipeObject>(PipeObject{object.get(), pipe}));
  }

  Table& table = Objects();
  std::lock_guard guard(table.lock);
  // emplace doesn't replace an existing entry, so this relies on ReleaseUsbTarget erasing each
  // address before its memory can be reused.
  table.live.emplace(object.get(), Kind::Device);
  if (object->interface0) {
    table.live.emplace(object->interface0.get(), Kind::Interface);
    for (const auto& pipe : object->interface0->pipes) table.live.emplace(pipe.get(), Kind::Pipe);
  }
  *usbDevice = reinterpret_cast<WDFUSBDEVICE>(object.get());
  // The handle has to be taken before this move, which empties the local pointer. The object
  // itself stays where it is, so handles and back pointers remain valid. A device may collect
  // several targets, kept in creation order.
  table.byDevice[device].push_back(std::move(object));
  return STATUS_SUCCESS;
}

}  // namespace ferrowyn::wdf

NTSTATUS WdfUsbTargetDeviceRetrieveInformation(WDFUSBDEVICE usbDevice, PWDF_USB_DEVICE_INFORMATION information) {
  if (auto failure = InjectedFailure("WdfUsbTargetDeviceRetrieveInformation")) return *failure;
  if (information == nullptr) return STATUS_INVALID_PARAMETER;
  // The caller must set Size beforehand, as WDF_USB_DEVICE_INFORMATION_INIT does.
  if (information->Size != sizeof(WDF_USB_DEVICE_INFORMATION)) return STATUS_INFO_LENGTH_MISMATCH;
  Table& table = Objects();
  std::lock_guard guard(table.lock);
  UsbDeviceObject* object = Live<UsbDeviceObject>(table, usbDevice);
  if (object == nullptr) return STATUS_INVALID_HANDLE;
  // The version and port fields are the same for every device; only Traits comes from the
  // descriptor.
  information->UsbdVersionInformation.USBDI_Version = 0x600;
  information->UsbdVersionInformation.Supported_USB_Version = 0x200;
  information->HcdPortCapabilities = 0;
  information->Traits = object->traits;
  return STATUS_SUCCESS;
}

WDFUSBINTERFACE WdfUsbTargetDeviceGetInterface(WDFUSBDEVICE usbDevice, UCHAR interfaceIndex) {
  if (InjectedFailure("WdfUsbTargetDeviceGetInterface")) return nullptr;
  Table& table = Objects();
  std::lock_guard guard(table.lock);
  UsbDeviceObject* object = Live<UsbDeviceObject>(table, usbDevice);
  if (object == nullptr || interfaceIndex != 0) return nullptr;
  // A device without interface 0 holds a null pointer here, which becomes a null handle.
  return reinterpret_cast<WDFUSBINTERFACE>(object->interface0.get());
}

BYTE WdfUsbInterfaceGetNumConfiguredPipes(WDFUSBINTERFACE usbInterface) {
  Table& table = Objects();
  std::lock_guard guard(table.lock);
  InterfaceObject* object = Live<InterfaceObject>(table, usbInterface);
  if (object == nullptr) return 0;
  // Capped, not cut: 300 pipes give 255, where a plain cast to BYTE would give 44.
  return static_cast<BYTE>(std::min<std::size_t>(object->pipes.size(), std::numeric_limits<BYTE>::max()));
}

WDFUSBPIPE WdfUsbInterfaceGetConfiguredPipe(WDFUSBINTERFACE usbInterface, UCHAR pipeIndex,
                                            PWDF_USB_PIPE_INFORMATION pipeInfo) {
  // pipeInfo is optional, but one with a wrong Size fails the whole call, even for a valid pipe.
  if (pipeInfo != nullptr && pipeInfo->Size != sizeof(WDF_USB_PIPE_INFORMATION)) return nullptr;
  Table& table = Objects();
  std::lock_guard guard(table.lock);
  InterfaceObject* object = Live<InterfaceObject>(table, usbInterface);
  if (object == nullptr || pipeIndex >= object->pipes.size()) return nullptr;
  PipeObject* pipe = object->pipes[pipeIndex].get();
  if (pipeInfo != nullptr) {
    pipeInfo->MaximumPacketSize = pipe->descriptor.maximumPacketSize;
    pipeInfo->EndpointAddress = pipe->descriptor.endpointAddress;
    // Not taken from the descriptor: interrupt pipes report 1, the others 0.
    pipeInfo->Interval = pipe->descriptor.type == PipeType::Interrupt ? 1 : 0;
    pipeInfo->SettingIndex = 0;
    pipeInfo->PipeType = FrameworkPipeType(pipe->descriptor.type);
    // A fixed figure for every pipe; PipeTransfer does not compare buffers with it.
    pipeInfo->MaximumTransferSize = 0x400000;
  }
  return reinterpret_cast<WDFUSBPIPE>(pipe);
}

BOOLEAN WdfUsbTargetPipeIsInEndpoint(WDFUSBPIPE pipe) {
  auto target = TargetOf(pipe);
  return target && IsIn(target->descriptor) ? TRUE : FALSE;
}

BOOLEAN WdfUsbTargetPipeIsOutEndpoint(WDFUSBPIPE pipe) {
  auto target = TargetOf(pipe);
  // A dead handle gives FALSE here and in WdfUsbTargetPipeIsInEndpoint, so FALSE from one does not
  // imply TRUE from the other.
  return target && !IsIn(target->descriptor) ? TRUE : FALSE;
}

void WdfUsbTargetPipeSetNoMaximumPacketSizeCheck(WDFUSBPIPE pipe) {
  Table& table = Objects();
  std::lock_guard guard(table.lock);
  // With no status to return, a handle that isn't a live pipe is silently ignored.
  if (PipeObject* object = Live<PipeObject>(table, pipe)) object->noMaximumPacketSizeCheck = true;
}

NTSTATUS WdfUsbTargetPipeReadSynchronously(WDFUSBPIPE pipe, WDFREQUEST request, PWDF_REQUEST_SEND_OPTIONS options,
                                           PWDF_MEMORY_DESCRIPTOR memoryDescriptor, PULONG bytesRead) {
  UNREFERENCED_PARAMETER(request);
  return PipeTransfer("WdfUsbTargetPipeReadSynchronously", true, pipe, options, memoryDescriptor, bytesRead);
}

NTSTATUS WdfUsbTargetPipeWriteSynchronously(WDFUSBPIPE pipe, WDFREQUEST request, PWDF_REQUEST_SEND_OPTIONS options,
                                            PWDF_MEMORY_DESCRIPTOR memoryDescriptor, PULONG bytesWritten) {
  UNREFERENCED_PARAMETER(request);
  return PipeTransfer("WdfUsbTargetPipeWriteSynchronously", false, pipe, options, memoryDescriptor, bytesWritten);
}

NTSTATUS WdfUsbTargetPipeResetSynchronously(WDFUSBPIPE pipe, WDFREQUEST request, PWDF_REQUEST_SEND_OPTIONS options) {
  UNREFERENCED_PARAMETER(request);
  if (auto failure = InjectedFailure("WdfUsbTargetPipeResetSynchronously")) return *failure;
  ULONG timeoutMs = 0;
  // The options are validated, but the resulting time-out is not passed on, as ResetPipe gets only
  // the endpoint. Bad options return before the reset is counted.
  if (NTSTATUS status = TimeoutOf(options, &timeoutMs); !NT_SUCCESS(status)) return status;
  std::shared_ptr<UsbBackend> backend;
  std::uint8_t endpoint = 0;
  {
    Table& table = Objects();
    std::lock_guard guard(table.lock);
    PipeObject* object = Live<PipeObject>(table, pipe);
    if (object == nullptr) return STATUS_INVALID_HANDLE;
    // Counted under the lock and before the backend is asked, so a reset that the backend fails
    // still shows in UsbPipeRecords.
    ++object->resets;
    backend = object->owner->backend;
    endpoint = object->descriptor.endpointAddress;
  }
  return backend->ResetPipe(endpoint);
}

NTSTATUS WdfUsbTargetDeviceSendControlTransferSynchronously(WDFUSBDEVICE usbDevice, WDFREQUEST request,
                                                            PWDF_REQUEST_SEND_OPTIONS options,
                                                            PWDF_USB_CONTROL_SETUP_PACKET setupPacket,
                                                            PWDF_MEMORY_DESCRIPTOR memoryDescriptor,
                                                            PULONG bytesTransferred) {
  UNREFERENCED_PARAMETER(request);
  if (bytesTransferred != nullptr) *bytesTransferred = 0;
  if (auto failure = InjectedFailure("WdfUsbTargetDeviceSendControlTransferSynchronously")) return *failure;
  if (setupPacket == nullptr) return STATUS_INVALID_PARAMETER;
  std::span<std::uint8_t> buffer;
  // Without a descriptor the span stays empty, and the backend gets a zero-length data stage.
  if (memoryDescriptor != nullptr) {
    if (NTSTATUS status = BufferOf(memoryDescriptor, &buffer); !NT_SUCCESS(status)) return status;
  }
  ULONG timeoutMs = 0;
  if (NTSTATUS status = TimeoutOf(options, &timeoutMs); !NT_SUCCESS(status)) return status;
  std::shared_ptr<UsbBackend> backend;
  {
    Table& table = Objects();
    std::lock_guard guard(table.lock);
    UsbDeviceObject* object = Live<UsbDeviceObject>(table, usbDevice);
    if (object == nullptr) return STATUS_INVALID_HANDLE;
    backend = object->backend;
  }

  const ferrowyn::usb::SetupPacket setup{setupPacket->Packet.bmRequestType, setupPacket->Packet.bRequest,
                                         setupPacket->Packet.wValue, setupPacket->Packet.wIndex,
                                         setupPacket->Packet.wLength};
  // With wLength 18, a 64-byte buffer gives an 18-byte stage and an 8-byte buffer gives 8. The
  // setup packet still carries 18 in both cases.
  const std::span<std::uint8_t> stage = buffer.first(std::min<std::size_t>(buffer.size(), setup.length));
  const ferrowyn::usb::TransferResult result = backend->ControlTransfer(setup, stage, timeoutMs);
  if (bytesTransferred != nullptr) *bytesTransferred = std::min<ULONG>(result.bytes, static_cast<ULONG>(stage.size()));
  return result.status;
}

namespace ferrowyn::wdf {

void ReleaseUsbTarget(WDFDEVICE device) {
  // Declared outside the locked block so that the objects are destroyed after the guard has gone.
  std::vector<std::unique_ptr<UsbDeviceObject>> released;
  {
    Table& table = Objects();
    std::lock_guard guard(table.lock);
    auto it = table.byDevice.find(device);
    // An unknown device, or a second call for the same one, does nothing.
    if (it == table.byDevice.end()) return;
    released = std::move(it->second);
    table.byDevice.erase(it);
    for (const auto& object : released) {
      // Every address leaves the live set before the memory is freed, so from here on its handles
      // fail the lookup. A transfer already under way goes on with its own copy of the backend
      // pointer.
      table.live.erase(object.get());
      if (!object->interface0) continue;
      table.live.erase(object->interface0.get());
      for (const auto& pipe : object->interface0->pipes) table.live.erase(pipe.get());
    }
  }
  // The backends are let go outside the lock: a backend's destructor may do anything.
}

std::vector<UsbPipeRecord> UsbPipeRecords(WDFDEVICE device) {
  std::vector<UsbPipeRecord> records;
  Table& table = Objects();
  std::lock_guard guard(table.lock);
  auto it = table.byDevice.find(device);
  // A device with no targets gives an empty list, not an error.
  if (it == table.byDevice.end()) return records;
  for (const auto& object : it->second) {
    if (!object->interface0) continue;
    for (const auto& pipe : object->interface0->pipes)
      records.push_back({pipe->descriptor.endpointAddress, pipe->noMaximumPacketSizeCheck, pipe->resets});
  }
  return records;
}

std::size_t LiveUsbObjects() {
  Table& table = Objects();
  std::lock_guard guard(table.lock);
  // A target with interface 0 and three pipes counts as five.
  return table.live.size();
}

}  // namespace ferrowyn::wdf
