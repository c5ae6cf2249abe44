// The private codes the driver answers from what it already knows: the device parameters,
// the host id, the version information, the connect flag and the sample echo.
//
// The copying codes (device parameters, host id, version information) answer in any power
// state and never fail: they copy the first output-length bytes of their record, zero any
// bytes of a longer buffer beyond the record, and report the output length; the copy never
// reads past the record. They read fields that bring-up wrote, without a lock.
#include <algorithm>
#include <array>
#include <cstring>

#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "driver/device/CBioDev.h"
#include "driver/dispatch/RequestBuffers.h"
#include "driver/entry/FileVersion.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x4326e55c, 0x64d7, 0x42bb, {0xa0, 0xe7, 0xed, 0x28, 0x8b, 0x00, 0x54, 0x02}};

using ferrowyn::moc::VersionInfo;

void CompleteWithRecordCopy(CBioDev& device, WDFREQUEST request, std::span<const std::uint8_t> record) {
  const std::span<std::uint8_t> out = TakeRequestBuffers(device, request).output;
  const std::size_t copied = std::min(out.size(), record.size());
  std::copy_n(record.begin(), copied, out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(copied), out.end(), 0);
  WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, out.size());
}

template <class T>
std::span<const std::uint8_t> RecordBytes(const T& record) {
  return {reinterpret_cast<const std::uint8_t*>(&record), sizeof(T)};
}

std::array<std::uint8_t, sizeof(VersionInfo)> BuildVersionInfo(const CBioDev& device) {
  std::array<std::uint8_t, sizeof(VersionInfo)> info = {};
  DWORD versionMs = 0;
  DWORD versionLs = 0;
  ferrowyn::driver::ReadDriverFileVersion(&versionMs, &versionLs);  // zeros when unreadable
  const std::uint16_t numbers[4] = {static_cast<std::uint16_t>(versionMs >> 16),
                                    static_cast<std::uint16_t>(versionMs & 0xFFFF),
                                    static_cast<std::uint16_t>(versionLs >> 16),
                                    static_cast<std::uint16_t>(versionLs & 0xFFFF)};
  for (std::size_t i = 0; i < 4; ++i) ferrowyn::le::Store16(info, offsetof(VersionInfo, FileVersion) + 2 * i, numbers[i]);
  std::copy(device.InfoBlock10.begin(), device.InfoBlock10.end(), info.begin() + offsetof(VersionInfo, InfoBlock10));
  std::copy(device.InfoBlock12.begin(), device.InfoBlock12.end(), info.begin() + offsetof(VersionInfo, InfoBlock12));
  std::copy(device.InfoBlock11.begin(), device.InfoBlock11.end(), info.begin() + offsetof(VersionInfo, InfoBlock11));
  const std::span<char> text(reinterpret_cast<char*>(info.data() + offsetof(VersionInfo, VersionText)),
                             sizeof(VersionInfo::VersionText));
  ferrowyn::driver::FormatFileVersion(versionMs, versionLs, text);
  return info;
}

}  // namespace

void CBioDev::GetDeviceParameters(WDFREQUEST request) {
  CompleteWithRecordCopy(*this, request, RecordBytes(DeviceParameters));
}

void CBioDev::GetHostId(WDFREQUEST request) { CompleteWithRecordCopy(*this, request, RecordBytes(HostId)); }

void CBioDev::GetVersionInfo(WDFREQUEST request) {
  DRV_TRACE_INFO(10, "GetVersionInfo");
  const std::array<std::uint8_t, sizeof(VersionInfo)> info = BuildVersionInfo(*this);
  const char* text = reinterpret_cast<const char*>(info.data() + offsetof(VersionInfo, VersionText));
  DRV_TRACE_INFO(11, "version %s, firmware %x, block 11 %!, block 12 %!", text,
                 ferrowyn::le::Load32(InfoBlock10, 0), std::span<const std::uint8_t>(InfoBlock11),
                 std::span<const std::uint8_t>(InfoBlock12));
  CompleteWithRecordCopy(*this, request, info);
}

void CBioDev::GetConnectRequestedFlag(WDFREQUEST request) {
  DRV_TRACE_INFO(12, "GetConnectRequestedFlag");
  const std::span<std::uint8_t> out = TakeRequestBuffers(*this, request).output;
  if (out.size() != 1) {
    DRV_TRACE_ERROR(13, "GetConnectRequestedFlag: output of %u bytes refused", static_cast<ULONG>(out.size()));
    WdfRequestComplete(request, STATUS_UNSUCCESSFUL);
    return;
  }
  out[0] = static_cast<std::uint8_t>(ConnectRequestedFlag.load() ? 1 : 0);
  WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, 1);
}

// The engine echoes each enrolment sample's result; the driver only checks its length.
void CBioDev::PostSampleResult(WDFREQUEST request) {
  const std::span<const std::uint8_t> in = TakeRequestBuffers(*this, request).input;
  if (in.size() != sizeof(ferrowyn::moc::SampleEcho)) {
    DRV_TRACE_ERROR(14, "PostSampleResult: input of %u bytes refused", static_cast<ULONG>(in.size()));
    WdfRequestComplete(request, STATUS_INVALID_PARAMETER);
    return;
  }
  WdfRequestComplete(request, STATUS_SUCCESS);
}
