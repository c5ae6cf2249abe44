// `ferrowyn info`: the sensor attributes and the version information, decoded into
// key=value lines.
#include <cstddef>
#include <cstdio>
#include <string>

#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/DeviceSession.h"
#include "host/ferrowyn/Hex.h"
#include "platform/base/Utf16.h"

namespace ferrowyn::tool {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::string WideField(Bytes record, std::size_t offset) {
  std::u16string text;
  for (std::size_t i = 0; i < WINBIO_STRING_LENGTH; ++i) {
    const char16_t c = le::Load16(record, offset + 2 * i);
    if (c == 0) break;
    text.push_back(c);
  }
  return ferrowyn::text::ToUtf8(text);
}

std::string VersionPair(Bytes record, std::size_t offset) {
  return std::to_string(le::Load32(record, offset + offsetof(WINBIO_VERSION, MajorVersion))) + "." +
         std::to_string(le::Load32(record, offset + offsetof(WINBIO_VERSION, MinorVersion)));
}

bool Request(DeviceSession& session, const char* name, ULONG code, std::size_t size, Completion& completion) {
  completion = session.Send(code, {}, size, false);
  if (completion.status < 0 || completion.output.size() < size) {
    std::fprintf(stderr, "ferrowyn: %s failed: status %s, error %u, %u bytes\n", name,
                 FormatHex32(static_cast<std::uint32_t>(completion.status)).c_str(),
                 static_cast<unsigned>(completion.error), static_cast<unsigned>(completion.output.size()));
    return false;
  }
  return true;
}

void PrintAttributes(Bytes a) {
  using A = WINBIO_SENSOR_ATTRIBUTES;
  std::printf("manufacturer=%s\n", WideField(a, offsetof(A, ManufacturerName)).c_str());
  std::printf("model=%s\n", WideField(a, offsetof(A, ModelName)).c_str());
  std::printf("serial_number=%s\n", WideField(a, offsetof(A, SerialNumber)).c_str());
  std::printf("sensor_type=%u\n", static_cast<unsigned>(le::Load32(a, offsetof(A, SensorType))));
  std::printf("sensor_subtype=%u\n", static_cast<unsigned>(le::Load32(a, offsetof(A, SensorSubType))));
  std::printf("capabilities=%s\n", FormatHex32(le::Load32(a, offsetof(A, Capabilities))).c_str());
  std::printf("winbio_version=%s\n", VersionPair(a, offsetof(A, WinBioVersion)).c_str());
  std::printf("firmware_version=%s\n", VersionPair(a, offsetof(A, FirmwareVersion)).c_str());
  const std::uint32_t formats = le::Load32(a, offsetof(A, SupportedFormatEntries));
  std::printf("supported_formats=%u\n", static_cast<unsigned>(formats));
  if (formats >= 1) {
    const std::size_t format = offsetof(A, SupportedFormat);
    std::printf("format=0x%04X:0x%04X\n", le::Load16(a, format + offsetof(WINBIO_REGISTERED_FORMAT, Owner)),
                le::Load16(a, format + offsetof(WINBIO_REGISTERED_FORMAT, Type)));
  }
}

void PrintVersionInfo(Bytes v) {
  using V = moc::VersionInfo;
  std::string numbers;
  for (std::size_t i = 0; i < 4; ++i)
    numbers += (i ? "." : "") + std::to_string(le::Load16(v, offsetof(V, FileVersion) + 2 * i));
  std::printf("driver_version=%s\n", numbers.c_str());
  std::string text;
  for (std::size_t i = 0; i < sizeof(V::VersionText) && v[offsetof(V, VersionText) + i] != 0; ++i)
    text.push_back(static_cast<char>(v[offsetof(V, VersionText) + i]));
  std::printf("driver_version_text=%s\n", text.c_str());
  std::printf("info_block10=%s\n", FormatHex(v.subspan(offsetof(V, InfoBlock10), 8)).c_str());
  std::printf("info_block11=%s\n", FormatHex(v.subspan(offsetof(V, InfoBlock11), 8)).c_str());
  std::printf("info_block12=%s\n", FormatHex(v.subspan(offsetof(V, InfoBlock12), 8)).c_str());
}

}  // namespace

int RunInfo(const Options& options) {
  DeviceSession session;
  std::string error;
  if (!session.Open(options, error)) {
    std::fprintf(stderr, "ferrowyn: %s\n", error.c_str());
    return 1;
  }
  Completion attributes;
  Completion version;
  if (!Request(session, "IOCTL_BIOMETRIC_GET_ATTRIBUTES", IOCTL_BIOMETRIC_GET_ATTRIBUTES,
               sizeof(WINBIO_SENSOR_ATTRIBUTES), attributes) ||
      !Request(session, "IOCTL_MOC_GET_VERSION_INFO", IOCTL_MOC_GET_VERSION_INFO, sizeof(moc::VersionInfo), version))
    return 1;
  PrintAttributes(attributes.output);
  PrintVersionInfo(version.output);
  return 0;
}

}  // namespace ferrowyn::tool
