// Bring-up at prepare-hardware and release at release-hardware.
//
// For now the bring-up only marks the USB identifiers as not yet read and writes the
// maker name; reading the device (transport, information blocks, start-up) joins here.
#include "driver/device/CMocBioDev.h"
#include "driver/trace/DriverTrace.h"
#include "platform/base/Utf16.h"

namespace {
constexpr GUID kTraceFileGuid = {0x2d689cfe, 0xb388, 0x47bb, {0x9b, 0x26, 0xa9, 0x53, 0x0b, 0x95, 0x58, 0x45}};
}  // namespace

NTSTATUS CBioDev::PrepareHardware() {
  DRV_TRACE_INFO(10, "CBioDev::PrepareHardware");
  UsbVid = 0xFFFF;
  UsbPid = 0xFFFF;
  UsbRev = 0xFFFF;
  return STATUS_SUCCESS;
}

NTSTATUS CMocBioDev::PrepareHardware() {
  DRV_TRACE_INFO(11, "CMocBioDev::PrepareHardware");
  const NTSTATUS status = CBioDev::PrepareHardware();
  if (!NT_SUCCESS(status)) return status;
  ferrowyn::text::WideCopy(ManufacturerName, std::size(ManufacturerName), kManufacturerName);
  return STATUS_SUCCESS;
}

NTSTATUS CBioDev::ReleaseHardware() {
  DRV_TRACE_INFO(12, "CBioDev::ReleaseHardware");
  return STATUS_SUCCESS;
}
