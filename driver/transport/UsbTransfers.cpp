// Bulk and control transfers of a pipe set.
//
// A bulk transfer copies through a memory object of its own: a read copies back only the
// bytes the framework reports (never more than was asked for), a write copies the source
// in first. The memory object is deleted on every path on which it was made.
#include "driver/transport/UsbTransfers.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0xd9c3e68e, 0xa048, 0x4d43, {0x9b, 0xb1, 0x4d, 0x04, 0x52, 0x8a, 0x0c, 0xd2}};

// The timeout is passed on unchanged. A negative value is relative to now in 100 ns units, so
// -300000000 means 30 s, whereas a positive one would be an absolute system time.
WDF_REQUEST_SEND_OPTIONS SendOptions(LONGLONG timeout) {
  WDF_REQUEST_SEND_OPTIONS options;
  WDF_REQUEST_SEND_OPTIONS_INIT(&options, WDF_REQUEST_SEND_OPTION_TIMEOUT);
  WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT(&options, timeout);
  return options;
}

// A memory object of exactly `length` bytes, deleted when this leaves scope.
class TransferMemory {
 public:
  // After a failed creation memory_ is null and there is nothing to delete. Otherwise this runs on
  // every return from the transfer.
  ~TransferMemory() {
    if (memory_ != nullptr) WdfObjectDelete(memory_);
  }
  // Call it once per object: a second call would overwrite memory_ and lose the first handle.
  NTSTATUS Create(ULONG length) {
    PVOID created = nullptr;
    NTSTATUS status = WdfMemoryCreate(WDF_NO_OBJECT_ATTRIBUTES, NonPagedPool, 0, length, &memory_, &created);
    if (!NT_SUCCESS(status)) {
      memory_ = nullptr;
      return status;
    }
    std::size_t size = 0;
    buffer_ = static_cast<std::uint8_t*>(WdfMemoryGetBuffer(memory_, &size));
    // memory_ stays set on this failure, so the destructor still deletes the object.
    if (buffer_ == nullptr || size != length) return STATUS_INSUFFICIENT_RESOURCES;
    return STATUS_SUCCESS;
  }
  // The pointer belongs to the memory object and dies with it; it is null before Create.
  std::uint8_t* Buffer() const { return buffer_; }

 private:
  WDFMEMORY memory_ = nullptr;
  std::uint8_t* buffer_ = nullptr;
};

enum class Direction { In, Out };

// One bulk transfer: IN into `destination`, or OUT from `source`; `size` bytes either way.
NTSTATUS BulkTransfer(Direction direction, WDFUSBPIPE pipe, std::uint8_t* destination, const std::uint8_t* source,
                      std::size_t size, ULONG& transferred) {
  // Cleared first, so every early return below reports 0 bytes.
  transferred = 0;
  // Covers a null pipe set as well, because BulkRead and BulkWrite turn that into a null pipe.
  if (pipe == nullptr) {
    DRV_TRACE_ERROR(10, "bulk transfer (IN %u) on a pipe that was not found",
                    static_cast<ULONG>(direction == Direction::In));
    return STATUS_INVALID_DEVICE_REQUEST;
  }
  // The framework takes a 32-bit length. Without this test a size of 0x100000001 would be cut to 1
  // and a short transfer would pass as complete.
  if (size > std::numeric_limits<ULONG>::max()) return STATUS_INVALID_PARAMETER;
  const ULONG length = static_cast<ULONG>(size);

  TransferMemory memory;
  NTSTATUS status = memory.Create(length);
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(11, "memory object for a bulk transfer: status %x, length %u", status, length);
    return status;
  }
  // An empty span may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (direction == Direction::Out && length != 0) std::memcpy(memory.Buffer(), source, length);

  WDF_MEMORY_DESCRIPTOR descriptor;
  // The descriptor holds only the raw buffer address, so `memory` has to outlive the synchronous
  // call and the reset after it.
  WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&descriptor, memory.Buffer(), length);
  WDF_REQUEST_SEND_OPTIONS options = SendOptions(kBulkTransferTimeout);
  ULONG moved = 0;
  status = direction == Direction::In
               ? WdfUsbTargetPipeReadSynchronously(pipe, WDF_NO_HANDLE, &options, &descriptor, &moved)
               : WdfUsbTargetPipeWriteSynchronously(pipe, WDF_NO_HANDLE, &options, &descriptor, &moved);
  // The reset clears a stalled endpoint so that the next transfer can start. Its own result is
  // dropped, since the caller needs the status of the transfer. It runs with the same options, so
  // a call that times out can take up to another 30 s here.
  if (!NT_SUCCESS(status)) {
    (void)WdfUsbTargetPipeResetSynchronously(pipe, WDF_NO_HANDLE, &options);
    DRV_TRACE_ERROR(12, "bulk transfer failed, pipe reset: status %x (IN %u)", status,
                    static_cast<ULONG>(direction == Direction::In));
    // A failed write may have moved part of its data: if 64 of 512 bytes went out before the
    // timeout, the caller sees 64. A failed read keeps 0 and leaves the destination untouched.
    if (direction == Direction::Out) transferred = std::min(moved, length);
    return status;
  }
  transferred = std::min(moved, length);  // the count is the device's: never trust it past the buffer
  // After a short read, the rest of the destination keeps its old contents; only the first
  // `transferred` bytes are new.
  if (direction == Direction::In && transferred != 0) std::memcpy(destination, memory.Buffer(), transferred);
  return status;
}

}  // namespace

NTSTATUS BulkRead(CUsbPipes* pipes, std::span<std::uint8_t> destination, ULONG& transferred) {
  return BulkTransfer(Direction::In, pipes != nullptr ? pipes->BulkInPipe : nullptr, destination.data(), nullptr,
                      destination.size(), transferred);
}

NTSTATUS BulkWrite(CUsbPipes* pipes, std::span<const std::uint8_t> source, ULONG& transferred) {
  return BulkTransfer(Direction::Out, pipes != nullptr ? pipes->BulkOutPipe : nullptr, nullptr, source.data(),
                      source.size(), transferred);
}

// Bit 7 of requestType sets the direction: 0xC0 reads from the device, 0x40 writes to it.
// setupLength goes into the packet and bufferLength into the descriptor without being compared, so
// the caller must keep them consistent.
NTSTATUS VendorControlTransfer(CUsbPipes* pipes, UCHAR requestType, UCHAR request, USHORT value, USHORT index,
                               USHORT setupLength, PVOID buffer, ULONG bufferLength) {
  if (pipes == nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  WDF_USB_CONTROL_SETUP_PACKET setup{};
  setup.Packet.bmRequestType = requestType;
  setup.Packet.bRequest = request;
  setup.Packet.wValue = value;
  setup.Packet.wIndex = index;
  setup.Packet.wLength = setupLength;

  WDF_MEMORY_DESCRIPTOR descriptor;
  // The descriptor stays uninitialised without a data stage, so this one flag decides both whether
  // it is filled in and whether it is passed.
  const bool dataStage = buffer != nullptr && bufferLength != 0;
  if (dataStage) WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&descriptor, buffer, bufferLength);
  WDF_REQUEST_SEND_OPTIONS options = SendOptions(kControlTransferTimeout);
  const NTSTATUS status = WdfUsbTargetDeviceSendControlTransferSynchronously(
      pipes->UsbDevice, WDF_NO_HANDLE, &options, &setup, dataStage ? &descriptor : nullptr, nullptr);
  if (!NT_SUCCESS(status))
    DRV_TRACE_ERROR(20, "control transfer failed: status %x, type %x, request %x", status,
                    static_cast<ULONG>(requestType), static_cast<ULONG>(request));
  return status;
}
