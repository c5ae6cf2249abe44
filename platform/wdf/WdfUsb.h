// USB target functions of the framework stand-in. A device's USB target is configured at
// creation (interface 0 and its pipes are ready; no select-configuration call is needed),
// and every transfer goes to the device's backend (usb/UsbBackend.h).
//
// The objects (USB device, interface, pipes) live as long as the framework device: the
// framework calls ferrowyn::wdf::ReleaseUsbTarget when it deletes the device. A handle that
// is not (or no longer) a live object makes a call fail with STATUS_INVALID_HANDLE, null or
// FALSE. Transfers pass the send options' relative time-out to the backend in
// milliseconds (rounded up), or kUsbNoTimeout when the options carry none.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/usb/UsbBackend.h"
#include "platform/wdf/Wdf.h"

// Fault name "WdfUsbTargetDeviceCreate".
NTSTATUS WdfUsbTargetDeviceCreate(WDFDEVICE device, PWDF_OBJECT_ATTRIBUTES attributes, WDFUSBDEVICE* usbDevice);

constexpr ULONG WDF_USB_DEVICE_TRAIT_SELF_POWERED = 0x00000001;
constexpr ULONG WDF_USB_DEVICE_TRAIT_REMOTE_WAKE_CAPABLE = 0x00000002;
constexpr ULONG WDF_USB_DEVICE_TRAIT_AT_HIGH_SPEED = 0x00000004;

struct USBD_VERSION_INFORMATION {
  ULONG USBDI_Version;
  ULONG Supported_USB_Version;
};

struct WDF_USB_DEVICE_INFORMATION {
  ULONG Size;
  USBD_VERSION_INFORMATION UsbdVersionInformation;
  ULONG HcdPortCapabilities;
  ULONG Traits;
};
static_assert(sizeof(WDF_USB_DEVICE_INFORMATION) == 20);
using PWDF_USB_DEVICE_INFORMATION = WDF_USB_DEVICE_INFORMATION*;

inline void WDF_USB_DEVICE_INFORMATION_INIT(PWDF_USB_DEVICE_INFORMATION information) {
  *information = {};
  information->Size = sizeof(WDF_USB_DEVICE_INFORMATION);
}

// Fault name "WdfUsbTargetDeviceRetrieveInformation".
NTSTATUS WdfUsbTargetDeviceRetrieveInformation(WDFUSBDEVICE usbDevice, PWDF_USB_DEVICE_INFORMATION information);
// Null when the device has no such interface (or fault "WdfUsbTargetDeviceGetInterface").
WDFUSBINTERFACE WdfUsbTargetDeviceGetInterface(WDFUSBDEVICE usbDevice, UCHAR interfaceIndex);
BYTE WdfUsbInterfaceGetNumConfiguredPipes(WDFUSBINTERFACE usbInterface);

enum WDF_USB_PIPE_TYPE : int {
  WdfUsbPipeTypeInvalid = 0,
  WdfUsbPipeTypeControl,
  WdfUsbPipeTypeIsochronous,
  WdfUsbPipeTypeBulk,
  WdfUsbPipeTypeInterrupt,
};

struct WDF_USB_PIPE_INFORMATION {
  ULONG Size;
  ULONG MaximumPacketSize;
  UCHAR EndpointAddress;
  UCHAR Interval;
  UCHAR SettingIndex;
  WDF_USB_PIPE_TYPE PipeType;
  ULONG MaximumTransferSize;
};
static_assert(sizeof(WDF_USB_PIPE_INFORMATION) == 20);
using PWDF_USB_PIPE_INFORMATION = WDF_USB_PIPE_INFORMATION*;

inline void WDF_USB_PIPE_INFORMATION_INIT(PWDF_USB_PIPE_INFORMATION information) {
  *information = {};
  information->Size = sizeof(WDF_USB_PIPE_INFORMATION);
}

WDFUSBPIPE WdfUsbInterfaceGetConfiguredPipe(WDFUSBINTERFACE usbInterface, UCHAR pipeIndex,
                                            PWDF_USB_PIPE_INFORMATION pipeInfo);
BOOLEAN WdfUsbTargetPipeIsInEndpoint(WDFUSBPIPE pipe);
BOOLEAN WdfUsbTargetPipeIsOutEndpoint(WDFUSBPIPE pipe);
void WdfUsbTargetPipeSetNoMaximumPacketSizeCheck(WDFUSBPIPE pipe);

constexpr ULONG WDF_REQUEST_SEND_OPTION_TIMEOUT = 0x00000001;
constexpr ULONG WDF_REQUEST_SEND_OPTION_SYNCHRONOUS = 0x00000002;

struct WDF_REQUEST_SEND_OPTIONS {
  ULONG Size;
  ULONG Flags;
  LONGLONG Timeout;  // 100-ns units; negative = relative
};
static_assert(sizeof(WDF_REQUEST_SEND_OPTIONS) == 16);
using PWDF_REQUEST_SEND_OPTIONS = WDF_REQUEST_SEND_OPTIONS*;

inline void WDF_REQUEST_SEND_OPTIONS_INIT(PWDF_REQUEST_SEND_OPTIONS options, ULONG flags) {
  *options = {};
  options->Size = sizeof(WDF_REQUEST_SEND_OPTIONS);
  options->Flags = flags;
}
inline void WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT(PWDF_REQUEST_SEND_OPTIONS options, LONGLONG timeout) {
  options->Flags |= WDF_REQUEST_SEND_OPTION_TIMEOUT;
  options->Timeout = timeout;
}
constexpr LONGLONG WDF_REL_TIMEOUT_IN_MS(ULONGLONG ms) { return -static_cast<LONGLONG>(ms) * 10000; }

// Fault names "WdfUsbTargetPipeReadSynchronously", "WdfUsbTargetPipeWriteSynchronously",
// "WdfUsbTargetPipeResetSynchronously" (checked before the backend is asked).
// A positive (absolute) time-out is refused with STATUS_INVALID_PARAMETER.
NTSTATUS WdfUsbTargetPipeReadSynchronously(WDFUSBPIPE pipe, WDFREQUEST request, PWDF_REQUEST_SEND_OPTIONS options,
                                           PWDF_MEMORY_DESCRIPTOR memoryDescriptor, PULONG bytesRead);
NTSTATUS WdfUsbTargetPipeWriteSynchronously(WDFUSBPIPE pipe, WDFREQUEST request, PWDF_REQUEST_SEND_OPTIONS options,
                                            PWDF_MEMORY_DESCRIPTOR memoryDescriptor, PULONG bytesWritten);
NTSTATUS WdfUsbTargetPipeResetSynchronously(WDFUSBPIPE pipe, WDFREQUEST request, PWDF_REQUEST_SEND_OPTIONS options);

union WDF_USB_CONTROL_SETUP_PACKET {
  struct {
    UCHAR bmRequestType;
    UCHAR bRequest;
    USHORT wValue;
    USHORT wIndex;
    USHORT wLength;
  } Packet;
  UCHAR Generic[8];
};
static_assert(sizeof(WDF_USB_CONTROL_SETUP_PACKET) == 8);
using PWDF_USB_CONTROL_SETUP_PACKET = WDF_USB_CONTROL_SETUP_PACKET*;

// Fault name "WdfUsbTargetDeviceSendControlTransferSynchronously". No memory descriptor
// means no data stage; the data stage is at most min(descriptor length, wLength) bytes.
NTSTATUS WdfUsbTargetDeviceSendControlTransferSynchronously(WDFUSBDEVICE usbDevice, WDFREQUEST request,
                                                            PWDF_REQUEST_SEND_OPTIONS options,
                                                            PWDF_USB_CONTROL_SETUP_PACKET setupPacket,
                                                            PWDF_MEMORY_DESCRIPTOR memoryDescriptor,
                                                            PULONG bytesTransferred);

namespace ferrowyn::wdf {

// The time-out a backend receives for a transfer whose send options set none.
constexpr ULONG kUsbNoTimeout = 0xFFFFFFFF;

// The work of WdfUsbTargetDeviceCreate once the backend is known (it asks UsbBackendOf):
// a test may build a device's USB target on a backend of its own without a framework device.
// No backend gives STATUS_DEVICE_NOT_CONNECTED.
NTSTATUS CreateUsbTargetOn(WDFDEVICE device, std::shared_ptr<usb::UsbBackend> backend, WDFUSBDEVICE* usbDevice);

// Called by the framework when it deletes the device: frees every USB object made for it.
void ReleaseUsbTarget(WDFDEVICE device);

// What the driver did to the pipes of a device, for tests: one record per configured pipe
// of every USB target made for the device, in creation order.
struct UsbPipeRecord {
  UCHAR endpointAddress;
  bool noMaximumPacketSizeCheck;
  ULONG resets;
};
std::vector<UsbPipeRecord> UsbPipeRecords(WDFDEVICE device);
// USB target objects alive in the process (devices, interfaces and pipes).
std::size_t LiveUsbObjects();

}  // namespace ferrowyn::wdf
