// Bring-up at prepare-hardware: PrepareHardware of CBioDev and of CMocBioDev.
//
// CBioDev's half registers for the display state and console events, reads the OS
// version, makes the USB target and the two transport objects (link, then channel), sets
// the PnP capabilities, reads the USB identifiers from the hardware ID, and reads the
// information blocks with the protocol-version gate and the feature flags. CMocBioDev then
// writes the maker name and starts the device (StartDevice.cpp).
//
// A failing step ends bring-up with its status and leaves what was made so far (the
// registrations, the link, the channel) for release-hardware, which follows a failed
// prepare-hardware and undoes all of it.
#include <new>

#include "driver/device/CMocBioDev.h"
#include "driver/device/HardwareId.h"
#include "driver/trace/DriverTrace.h"
#include "driver/transport/CDevChannel.h"
#include "driver/transport/CDevLink.h"
#include "platform/base/Utf16.h"
#include "platform/wdf/WdfUsb.h"
#include "platform/win32/ConsoleCtrl.h"
#include "platform/win32/OsVersion.h"
#include "platform/win32/PowerNotify.h"

namespace {
constexpr GUID kTraceFileGuid = {0x2d689cfe, 0xb388, 0x47bb, {0x9b, 0x26, 0xa9, 0x53, 0x0b, 0x95, 0x58, 0x45}};

constexpr UCHAR kProtocolMajor = 4;
constexpr UCHAR kProtocolMinor = 2;

// Block 12, byte 4: the mode bits that choose a trace.
constexpr UCHAR kModeBit0 = 0x01;
constexpr UCHAR kModeBit2 = 0x04;

// Block 13, byte 0: the feature bits bring-up reads, with the flag each sets.
struct FeatureBit {
  UCHAR mask;
  ULONG CBioDev::*flag;
  const char* name;
};
constexpr FeatureBit kFeatureBits[] = {
    {0x01, &CBioDev::HostBinding, "HostBinding"},
    {0x04, &CBioDev::FeatureFlag2, "FeatureFlag2"},
    {0x08, &CBioDev::DisplayModeCommands, "DisplayModeCommands"},
    {0x10, &CBioDev::HashedIdentity, "HashedIdentity"},
};

}  // namespace

NTSTATUS CBioDev::PrepareHardware() {
  DRV_TRACE_INFO(10, "CBioDev::PrepareHardware");

  // Notifications and the console handler: failures are traced and bring-up goes on.
  DisplayNotifySubscription = {&CBioDev::OnConsoleDisplayState, this};
  DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS recipient = {DisplayNotifySubscription.Callback,
                                                  DisplayNotifySubscription.Context};
  HPOWERNOTIFY notifyHandle = nullptr;
  const DWORD registered =
      PowerSettingRegisterNotification(&GUID_CONSOLE_DISPLAY_STATE, DEVICE_NOTIFY_CALLBACK, &recipient, &notifyHandle);
  DisplayNotifyHandle = notifyHandle;
  DRV_TRACE_INFO(11, "display-state notification registered: %u", registered);
  if (!SetConsoleCtrlHandler(&CBioDev::ConsoleCtrlHandler, TRUE))
    DRV_TRACE_ERROR(12, "SetConsoleCtrlHandler failed, error %u", GetLastError());

  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version)) DRV_TRACE_ERROR(13, "GetVersionExW failed, error %u", GetLastError());
  OsMajorVersion = version.dwMajorVersion;
  OsMinorVersion = version.dwMinorVersion;
  OsBuildNumber = version.dwBuildNumber;
  OsPlatformId = version.dwPlatformId;
  DRV_TRACE_INFO(14, "OS version %u.%u.%u, platform %u", OsMajorVersion, OsMinorVersion, OsBuildNumber.load(),
                 OsPlatformId);

  NTSTATUS status = WdfUsbTargetDeviceCreate(Device, WDF_NO_OBJECT_ATTRIBUTES, &UsbDevice);
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(15, "WdfUsbTargetDeviceCreate failed");
    DRV_TRACE_ERROR(16, "USB target not made: status %x", status);
    return status;
  }
  DRV_TRACE_INFO(17, "driver build %s", "10.0.22621.31005");

  Link = new (std::nothrow) CDevLink{};
  if (Link == nullptr) {
    DRV_TRACE_ERROR(18, "device link not allocated");
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  status = CreateDevLink(Link, Device, UsbDevice);
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(19, "CreateDevLink failed: status %x", status);
    return status;
  }
  status = CreateDevChannel(UsbDevice, &Channel);
  if (status != STATUS_SUCCESS) {
    DRV_TRACE_ERROR(20, "CreateDevChannel failed: status %x", status);
    return status;
  }

  WDF_DEVICE_PNP_CAPABILITIES capabilities;
  WDF_DEVICE_PNP_CAPABILITIES_INIT(&capabilities);
  capabilities.Removable = WdfFalse;
  capabilities.SurpriseRemovalOK = WdfTrue;
  WdfDeviceSetPnpCapabilities(Device, &capabilities);

  ULONG returned = 0;
  const NTSTATUS queried = WdfDeviceQueryProperty(Device, DevicePropertyHardwareID, HardwareIdList.Capacity,
                                                  HardwareIdList.Buffer.get(), &returned);
  if (!NT_SUCCESS(queried)) {
    // On failure (a list longer than the buffer included) the returned length describes
    // no bytes of the buffer: the device goes on without identifiers.
    DRV_TRACE_ERROR(21, "hardware ID not read: status %x, %u bytes", queried, returned);
    returned = 0;
  }
  HardwareIdList.Length = returned;
  SplitMultiSz(HardwareIdList);

  UsbVid = UsbPid = UsbRev = 0xFFFF;
  if (ParseHardwareIdField(HardwareIdList, u"VID_", UsbVid) && ParseHardwareIdField(HardwareIdList, u"PID_", UsbPid) &&
      ParseHardwareIdField(HardwareIdList, u"REV_", UsbRev))
    DRV_TRACE_INFO(22, "USB VID %04x PID %04x REV %04x", static_cast<ULONG>(UsbVid), static_cast<ULONG>(UsbPid),
                   static_cast<ULONG>(UsbRev));

  struct BlockRead {
    UCHAR id;
    DeviceInfoBlock* block;
  };
  for (const BlockRead read : {BlockRead{kInfoBlockChip, &InfoBlock8}, BlockRead{kInfoBlockFirmwareVersion, &InfoBlock10},
                               BlockRead{kInfoBlockVersionText, &InfoBlock11}, BlockRead{kInfoBlockProtocol, &InfoBlock12}}) {
    read.block->fill(0);
    status = ReadDeviceInfo(Channel, read.id, read.block->data());
    if (!NT_SUCCESS(status)) {
      DRV_TRACE_ERROR(23, "information block %u not read: status %x", static_cast<ULONG>(read.id), status);
      return status;
    }
  }

  const UCHAR mode = InfoBlock12[4];
  DRV_TRACE_INFO(24, "mode bits %x (bit 0 %u, bit 2 %u), firmware %!, block 11 %!, block 12 %!",
                 static_cast<ULONG>(mode), (mode & kModeBit0) != 0, (mode & kModeBit2) != 0,
                 std::span<const UCHAR>(InfoBlock10).first(4), std::span<const UCHAR>(InfoBlock11),
                 std::span<const UCHAR>(InfoBlock12));
  DRV_TRACE_INFO(25, "protocol version %u.%u", static_cast<ULONG>(InfoBlock12[5]), static_cast<ULONG>(InfoBlock12[6]));
  if (InfoBlock12[5] != kProtocolMajor || InfoBlock12[6] != kProtocolMinor) {
    DRV_TRACE_ERROR(26, "protocol version %u.%u is not %u.%u", static_cast<ULONG>(InfoBlock12[5]),
                    static_cast<ULONG>(InfoBlock12[6]), static_cast<ULONG>(kProtocolMajor),
                    static_cast<ULONG>(kProtocolMinor));
    return STATUS_UNSUCCESSFUL;
  }

  InfoBlock13.fill(0);
  status = ReadDeviceInfo(Channel, kInfoBlockCapability, InfoBlock13.data());
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(27, "information block 13 not read: status %x", status);
    return status;
  }
  for (const FeatureBit& bit : kFeatureBits) {
    if ((InfoBlock13[0] & bit.mask) == 0) continue;
    this->*bit.flag = 1;
    DRV_TRACE_INFO(28, "feature %s", bit.name);
  }
  return STATUS_SUCCESS;
}

NTSTATUS CMocBioDev::PrepareHardware() {
  DRV_TRACE_INFO(30, "CMocBioDev::PrepareHardware");
  const NTSTATUS status = CBioDev::PrepareHardware();
  if (!NT_SUCCESS(status)) return status;
  ferrowyn::text::WideCopy(ManufacturerName, std::size(ManufacturerName), kManufacturerName);
  return StartDevice();
}
