// The device behind the USB target stand-in.
//
// The framework's USB target functions route every transfer to one backend per device;
// the simulated bridge is one. The driver never sees which. Transfers are synchronous,
// and each carries its time-out (kNoTimeout when the sender gave none): a transfer that
// nothing answers ends with STATUS_IO_TIMEOUT when its time-out has passed on the stand-in
// clock, which tests run fast. A backend is thread-safe: it serialises single transfers,
// never whole exchanges. A device that leaves the bus by itself calls the removal handler
// the framework gave it (from the transfer's thread; the handler must not block on it).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/base/WinTypes.h"

namespace ferrowyn::usb {

enum class PipeType : std::uint8_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };

struct PipeDescriptor {
  std::uint8_t endpointAddress;  // bit 7 set for IN
  PipeType type;
  std::uint16_t maximumPacketSize;
};

struct DeviceDescriptor {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t revision = 0;
  ULONG traits = 0;                     // WDF_USB_DEVICE_TRAIT_* bits
  bool hasInterface0 = true;
  std::vector<PipeDescriptor> pipes;    // configured pipes of interface 0, in order
};

struct SetupPacket {
  std::uint8_t requestType;
  std::uint8_t request;
  std::uint16_t value;
  std::uint16_t index;
  std::uint16_t length;
};

// The time-out of a transfer sent without one.
constexpr ULONG kNoTimeout = 0xFFFFFFFF;

struct TransferResult {
  NTSTATUS status;
  ULONG bytes;  // bytes moved
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  virtual DeviceDescriptor Descriptor() = 0;
  // Data stage of up to setup.length bytes in `data` (IN: filled; OUT: sent).
  virtual TransferResult ControlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data, ULONG timeoutMs) = 0;
  virtual TransferResult BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data, ULONG timeoutMs) = 0;
  // Never writes more than data.size() bytes.
  virtual TransferResult BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> data, ULONG timeoutMs) = 0;
  virtual NTSTATUS ResetPipe(std::uint8_t endpoint) = 0;
  // The framework's idle and wake, as the device sees them.
  virtual void Suspend() {}
  virtual void Resume() {}
  // The framework's surprise removal, for a device that can leave the bus by itself.
  virtual void SetRemovalHandler(std::function<void()> handler) { (void)handler; }
};

}  // namespace ferrowyn::usb
