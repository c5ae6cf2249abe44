// StartDevice: the second half of bring-up, once the information blocks are read.
//
// The start-up command, the device information with the DeviceParameters the adapters ask
// for, the host id on a host-bound device, the firmware check with its download and the
// post-update rule, and last the idle settings. A post-update command that went out ends
// the start at once: the device restarts into its new firmware and comes back as a new
// device.
#include <array>

#include "driver/device/CBioDev.h"
#include "driver/device/HostId.h"
#include "driver/firmware/EmbeddedImage.h"
#include "driver/firmware/Firmware.h"
#include "driver/protocol/ChannelCommands.h"
#include "driver/states/CDevState.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x8b3f26d1, 0x5c07, 0x4a9e, {0xb4, 0x62, 0x1d, 0xe8, 0x7a, 0x30, 0xc5, 0x9b}};

// Below this the device would ask for no sample per enrolment.
constexpr UCHAR kMinSampleCountPlusOne = 2;
}  // namespace

NTSTATUS CBioDev::StartDevice() {
  DRV_TRACE_INFO(10, "CBioDev::StartDevice");
  const auto startup = static_cast<NTSTATUS>(CmdStartup(Channel));
  if (!NT_SUCCESS(startup)) {
    DRV_TRACE_ERROR(11, "start-up command failed %08x", startup);
    return startup;
  }

  std::array<UCHAR, 2> info = {};
  const auto infoResult = static_cast<NTSTATUS>(CmdGetDeviceInfo(Channel, info.data()));
  if (!NT_SUCCESS(infoResult)) {
    DRV_TRACE_ERROR(12, "device information not read %08x", infoResult);
    return infoResult;
  }
  DeviceParameters.SampleCountPlusOne = info[0];
  DeviceParameters.TemplateSlotCount = info[1];
  if (DeviceParameters.SampleCountPlusOne < kMinSampleCountPlusOne) {
    DRV_TRACE_ERROR(13, "sample count byte %u is below %u", static_cast<ULONG>(DeviceParameters.SampleCountPlusOne),
                    static_cast<ULONG>(kMinSampleCountPlusOne));
    return STATUS_UNSUCCESSFUL;
  }
  TemplateCapacity = DeviceParameters.TemplateSlotCount;
  DeviceParameters.SlotFormat = HostBinding ? 1 : 0;
  DeviceParameters.IdentityHashing = HashedIdentity ? 1 : 0;
  DRV_TRACE_INFO(14, "device parameters %!", std::span<const UCHAR>(
                                                 reinterpret_cast<const UCHAR*>(&DeviceParameters), sizeof(DeviceParameters)));

  if (HostBinding && !ReadHostId(HostId.Bytes)) {
    DRV_TRACE_ERROR(15, "host-bound device and no host id");
    return STATUS_UNSUCCESSFUL;
  }

  if (CheckFirmwareImage(*this)) GetCurrentState()->Download(ferrowyn::driver::kFirmwareResourceId);
  if (RunPostUpdateRule(*this)) return STATUS_SUCCESS;

  ReadIdleTimeout();
  const NTSTATUS idle = DisarmIdleWake();
  if (!NT_SUCCESS(idle)) DRV_TRACE_ERROR(16, "idle settings not applied: status %x", idle);
  return idle;
}
