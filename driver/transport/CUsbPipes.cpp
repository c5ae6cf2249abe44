// Building a pipe set: the device's traits and the pipes of interface 0.
//
// Every configured pipe gets the packet-size check switched off, so a transfer may have
// any length. A bulk pipe goes to BulkInPipe or BulkOutPipe by direction and an interrupt
// pipe is kept only at endpoint 0x83 or 0x84; a later pipe of one kind replaces an
// earlier one, so with two bulk IN pipes the one with the higher index is used.
#include "driver/transport/CUsbPipes.h"

#include <new>

#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x2d8b5f5d, 0x34d3, 0x4c5e, {0x8b, 0x81, 0x4b, 0x2d, 0xd5, 0x34, 0x6c, 0x4b}};
}  // namespace

NTSTATUS MakePipeSet(WDFUSBDEVICE usbDevice, std::unique_ptr<CUsbPipes>* pipes) {
  pipes->reset(new (std::nothrow) CUsbPipes{});
  if (!*pipes) return STATUS_INSUFFICIENT_RESOURCES;
  (*pipes)->UsbDevice = usbDevice;
  (*pipes)->Gate = AcquireExchangeGate(usbDevice);
  if (!(*pipes)->Gate) {
    pipes->reset();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

NTSTATUS QueryUsbTraits(CUsbPipes* pipes) {
  WDF_USB_DEVICE_INFORMATION information;
  WDF_USB_DEVICE_INFORMATION_INIT(&information);
  const NTSTATUS status = WdfUsbTargetDeviceRetrieveInformation(pipes->UsbDevice, &information);
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(10, "device information not read: status %x", status);
    pipes->UsbTraits = 0;
    return status;
  }
  const auto flag = [&](ULONG trait) { return (information.Traits & trait) != 0 ? "TRUE" : "FALSE"; };
  DRV_TRACE_INFO(11, "high speed: %s", flag(WDF_USB_DEVICE_TRAIT_AT_HIGH_SPEED));
  DRV_TRACE_INFO(12, "self powered: %s", flag(WDF_USB_DEVICE_TRAIT_SELF_POWERED));
  DRV_TRACE_INFO(13, "remote wake: %s", flag(WDF_USB_DEVICE_TRAIT_REMOTE_WAKE_CAPABLE));
  pipes->UsbTraits = information.Traits;
  return status;
}

NTSTATUS DiscoverPipes(CUsbPipes* pipes) {
  const WDFUSBINTERFACE usbInterface = WdfUsbTargetDeviceGetInterface(pipes->UsbDevice, 0);
  if (usbInterface == nullptr) {
    DRV_TRACE_ERROR(20, "no interface 0: status %x", STATUS_INVALID_HANDLE);
    return STATUS_INVALID_HANDLE;
  }
  const UCHAR count = WdfUsbInterfaceGetNumConfiguredPipes(usbInterface);
  pipes->UsbInterface = usbInterface;
  DRV_TRACE_INFO(21, "interface 0 has %u pipes", static_cast<ULONG>(count));

  for (UCHAR index = 0; index < count; ++index) {
    WDF_USB_PIPE_INFORMATION information;
    WDF_USB_PIPE_INFORMATION_INIT(&information);
    const WDFUSBPIPE pipe = WdfUsbInterfaceGetConfiguredPipe(usbInterface, index, &information);
    if (pipe == nullptr) continue;
    WdfUsbTargetPipeSetNoMaximumPacketSizeCheck(pipe);

    if (information.PipeType == WdfUsbPipeTypeInterrupt) {
      if (information.EndpointAddress == 0x83) {
        pipes->InterruptInPipe83 = pipe;
        DRV_TRACE_INFO(22, "pipe %u: interrupt IN endpoint %x", static_cast<ULONG>(index), static_cast<ULONG>(0x83));
      } else if (information.EndpointAddress == 0x84) {
        pipes->InterruptInPipe84 = pipe;
        DRV_TRACE_INFO(25, "pipe %u: interrupt IN endpoint %x", static_cast<ULONG>(index), static_cast<ULONG>(0x84));
      }
    } else if (information.PipeType == WdfUsbPipeTypeBulk) {
      if (WdfUsbTargetPipeIsInEndpoint(pipe)) {
        pipes->BulkInPipe = pipe;
        DRV_TRACE_INFO(23, "pipe %u: bulk IN endpoint %x", static_cast<ULONG>(index),
                       static_cast<ULONG>(information.EndpointAddress));
      }
      if (WdfUsbTargetPipeIsOutEndpoint(pipe)) {
        pipes->BulkOutPipe = pipe;
        DRV_TRACE_INFO(24, "pipe %u: bulk OUT endpoint %x", static_cast<ULONG>(index),
                       static_cast<ULONG>(information.EndpointAddress));
      }
    }
  }
  return STATUS_SUCCESS;
}
