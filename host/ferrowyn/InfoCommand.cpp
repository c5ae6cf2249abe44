// `ferrowyn info`: the sensor attributes, the version information, the device parameters
// and the host id as the driver answers them, and the information blocks bring-up read
// from the bridge (as the bridge's log shows them crossing the wire), decoded into
// key=value lines.
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/DeviceSession.h"
#include "host/ferrowyn/Hex.h"
#include "platform/base/Utf16.h"

namespace ferrowyn::tool {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Reads 16-bit units up to the first zero or WINBIO_STRING_LENGTH of them, so a field filled to
// its end without a terminator does not run on into the next one. The record must hold the whole
// field.
std::string WideField(Bytes record, std::size_t offset) {
  std::u16string text;
  for (std::size_t i = 0; i < WINBIO_STRING_LENGTH; ++i) {
    const char16_t c = le::Load16(record, offset + 2 * i);
    if (c == 0) break;
    text.push_back(c);
  }
  return ferrowyn::text::ToUtf8(text);
}

// The offset is that of the WINBIO_VERSION inside the record, and the member offsets are added to
// it: major 10 and minor 2 give "10.2".
std::string VersionPair(Bytes record, std::size_t offset) {
  return std::to_string(le::Load32(record, offset + offsetof(WINBIO_VERSION, MajorVersion))) + "." +
         std::to_string(le::Load32(record, offset + offsetof(WINBIO_VERSION, MinorVersion)));
}

// Sends a request without input and accepts only a complete answer. The print functions below read
// at fixed offsets without checking the length, so they rely on this check having passed for their
// record.
bool Request(DeviceSession& session, const char* name, ULONG code, std::size_t size, Completion& completion) {
  completion = session.Send(code, {}, size, false);
  // NTSTATUS is signed and its error codes are negative. Send cuts the output to the bytes really
  // returned, so the size test catches a request that succeeded with a short answer.
  if (completion.status < 0 || completion.output.size() < size) {
    std::fprintf(stderr, "ferrowyn: %s failed: status %s, error %u, %u bytes\n", name,
                 FormatHex32(static_cast<std::uint32_t>(completion.status)).c_str(),
                 static_cast<unsigned>(completion.error), static_cast<unsigned>(completion.output.size()));
    return false;
  }
  return true;
}

// Takes the raw answer and reads each field at its offset in the structure, instead of casting the
// buffer to the structure type.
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
  // With a count of 0 the format entry means nothing and no line is printed; with a larger count
  // only the first entry is shown.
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
  // The size test comes before the byte is read, so text that fills the whole field without a zero
  // still ends at the field's last byte.
  for (std::size_t i = 0; i < sizeof(V::VersionText) && v[offsetof(V, VersionText) + i] != 0; ++i)
    text.push_back(static_cast<char>(v[offsetof(V, VersionText) + i]));
  std::printf("driver_version_text=%s\n", text.c_str());
  std::printf("info_block10=%s\n", FormatHex(v.subspan(offsetof(V, InfoBlock10), 8)).c_str());
  std::printf("info_block11=%s\n", FormatHex(v.subspan(offsetof(V, InfoBlock11), 8)).c_str());
  std::printf("info_block12=%s\n", FormatHex(v.subspan(offsetof(V, InfoBlock12), 8)).c_str());
}

void PrintDeviceParameters(Bytes p) {
  using P = moc::DeviceParameters;
  std::printf("device_parameters=%s\n", FormatHex(p).c_str());
  const unsigned samplesPlusOne = p[offsetof(P, SampleCountPlusOne)];
  // The field holds the sample count plus one, so 9 prints 8. Zero is handled apart because 0 - 1
  // would wrap to a huge unsigned number.
  std::printf("enrolment_samples=%u\n", samplesPlusOne > 0 ? samplesPlusOne - 1 : 0);
  std::printf("template_slots=%u\n", static_cast<unsigned>(p[offsetof(P, TemplateSlotCount)]));
  std::printf("slot_format=%u\n", static_cast<unsigned>(p[offsetof(P, SlotFormat)]));
  std::printf("identity_hashing=%u\n", static_cast<unsigned>(p[offsetof(P, IdentityHashing)]));
}

// The last answer of each information block that bring-up read, from the bridge's log,
// after the hardware IDs the host gave the device.
void PrintWireBlocks(const sim::Bridge& bridge) {
  std::string ids;
  for (const std::u16string& id : BridgeHardwareIds(bridge.State())) ids += (ids.empty() ? "" : " ") + text::ToUtf8(id);
  std::printf("hardware_ids=%s\n", ids.c_str());
  // Keyed by block number: a later transfer of the same block replaces the earlier one, and the
  // lines below come out in ascending order.
  std::map<std::uint16_t, std::vector<std::uint8_t>> blocks;
  // Keeps only successful device-information transfers of exactly 8 bytes. The decoding below
  // indexes up to byte 7 without a check and depends on that length.
  for (const sim::Transfer& transfer : bridge.Transfers())
    if (transfer.kind == sim::TransferKind::Control && transfer.setup.request == sim::kRequestDeviceInfo &&
        transfer.status >= 0 && transfer.data.size() == 8)
      blocks[transfer.setup.value] = transfer.data;
  for (const auto& [id, block] : blocks) std::printf("wire_info_block%u=%s\n", id, FormatHex(block).c_str());
  // The last two bytes of block 8, low byte first: 34 12 prints 0x1234. A block that was not read
  // gives no line, here and for the blocks below.
  if (const auto chip = blocks.find(8); chip != blocks.end())
    std::printf("chip_id=0x%04X\n", le::Load16(chip->second, 6));
  if (const auto protocol = blocks.find(12); protocol != blocks.end())
    std::printf("protocol_version=%u.%u\n", protocol->second[5], protocol->second[6]);
  if (const auto features = blocks.find(13); features != blocks.end()) {
    // The first byte of block 13 is a bit set; each mask below tests one feature in it, and the
    // raw value is printed as well.
    const std::uint8_t bits = features->second[0];
    std::printf("features=0x%02X\n", bits);
    std::printf("feature_host_binding=%d\n", (bits & sim::kFeatureHostBinding) ? 1 : 0);
    std::printf("feature_flag2=%d\n", (bits & sim::kFeatureFlag2) ? 1 : 0);
    std::printf("feature_display_mode_commands=%d\n", (bits & sim::kFeatureDisplayModeCommands) ? 1 : 0);
    std::printf("feature_hashed_identity=%d\n", (bits & sim::kFeatureHashedIdentity) ? 1 : 0);
  }
}

}  // namespace

// Makes all four requests before printing any result, so a failure leaves standard output empty.
// The || chain stops at the first request that fails, and Request has then already printed the
// message.
int RunInfo(const Options& options) {
  DeviceSession session;
  std::string error;
  if (!session.Open(options, error)) {
    std::fprintf(stderr, "ferrowyn: %s\n", error.c_str());
    return 1;
  }
  Completion attributes;
  Completion version;
  Completion parameters;
  Completion hostId;
  if (!Request(session, "IOCTL_BIOMETRIC_GET_ATTRIBUTES", IOCTL_BIOMETRIC_GET_ATTRIBUTES,
               sizeof(WINBIO_SENSOR_ATTRIBUTES), attributes) ||
      !Request(session, "IOCTL_MOC_GET_VERSION_INFO", IOCTL_MOC_GET_VERSION_INFO, sizeof(moc::VersionInfo), version) ||
      !Request(session, "IOCTL_MOC_GET_DEVICE_PARAMETERS", IOCTL_MOC_GET_DEVICE_PARAMETERS,
               sizeof(moc::DeviceParameters), parameters) ||
      !Request(session, "IOCTL_MOC_GET_HOST_ID", IOCTL_MOC_GET_HOST_ID, sizeof(moc::HostId), hostId))
    return 1;
  PrintAttributes(attributes.output);
  PrintVersionInfo(version.output);
  PrintDeviceParameters(parameters.output);
  std::printf("host_id=%s\n", FormatHex(hostId.output).c_str());
  // The log is read after the requests, so it also covers any transfers they caused, not just
  // those of bring-up.
  PrintWireBlocks(session.Bridge());
  return 0;
}

}  // namespace ferrowyn::tool
