// The replies to the public WBDI codes that need no device command: sensor attributes,
// reset, calibration and sensor status.
//
// Every public reply starts with PayloadSize (the full reply's size) and WinBioHresult.
// The buffer rule: an output buffer that is missing or under 4 bytes gets E_INVALIDARG
// and nothing written; one of at least 4 bytes that cannot hold the reply gets only
// PayloadSize (information 4), so the caller can ask again with that size; a large enough
// one is zeroed over its whole length, filled, and answered with information PayloadSize.
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "common/LittleEndian.h"
#include "driver/device/CBioDev.h"
#include "driver/dispatch/RequestBuffers.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x1cb6396d, 0x5c5e, 0x4507, {0xa3, 0x3f, 0x85, 0x56, 0xf8, 0xf4, 0x1c, 0x34}};

using ferrowyn::le::Store16;
using ferrowyn::le::Store32;

constexpr std::u16string_view kModelName = u"Zivovozurudov Uza Vavedu Veriru";
constexpr std::u16string_view kSerialNumber = u"201801010001";
constexpr ULONG kSensorCapabilities = 0x00000211;
constexpr std::size_t kHeaderSize = sizeof(WINBIO_BLANK_PAYLOAD);
constexpr std::size_t kPayloadSizeField = sizeof(DWORD);

// Applies the buffer rule for a reply of fullSize bytes. Returns the zeroed output buffer
// when it holds the reply; otherwise completes the request and returns an empty span.
std::span<std::uint8_t> TakePublicReplyBuffer(CBioDev& device, WDFREQUEST request, std::size_t fullSize) {
  const std::span<std::uint8_t> output = TakeRequestBuffers(device, request).output;
  if (output.size() < kPayloadSizeField) {
    DRV_TRACE_ERROR(10, "public reply: output of %u bytes refused", static_cast<ULONG>(output.size()));
    WdfRequestComplete(request, E_INVALIDARG);
    return {};
  }
  if (output.size() < fullSize) {
    Store32(output, offsetof(WINBIO_BLANK_PAYLOAD, PayloadSize), static_cast<std::uint32_t>(fullSize));
    WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, kPayloadSizeField);
    return {};
  }
  std::fill(output.begin(), output.end(), 0);
  return output;
}

void StoreHeader(std::span<std::uint8_t> output, std::size_t payloadSize) {
  Store32(output, offsetof(WINBIO_BLANK_PAYLOAD, PayloadSize), static_cast<std::uint32_t>(payloadSize));
  Store32(output, offsetof(WINBIO_BLANK_PAYLOAD, WinBioHresult), static_cast<std::uint32_t>(S_OK));
}

// Writes a text into a 256-character field (already zeroed): at most 255 characters, so
// the field always ends with a zero.
void StoreWideField(std::span<std::uint8_t> output, std::size_t offset, std::u16string_view text) {
  const std::size_t count = std::min(text.size(), WINBIO_STRING_LENGTH - 1);
  for (std::size_t i = 0; i < count; ++i) Store16(output, offset + 2 * i, text[i]);
}

std::u16string_view FieldText(const WCHAR (&field)[256]) {
  const auto* end = std::find(std::begin(field), std::end(field), u'\0');
  return std::u16string_view(field, static_cast<std::size_t>(end - std::begin(field)));
}

}  // namespace

void CBioDev::GetAttributes(WDFREQUEST request) {
  DRV_TRACE_INFO(11, "GetAttributes");
  using Attributes = WINBIO_SENSOR_ATTRIBUTES;
  const std::span<std::uint8_t> out = TakePublicReplyBuffer(*this, request, sizeof(Attributes));
  if (out.empty()) return;
  StoreHeader(out, sizeof(Attributes));
  Store32(out, offsetof(Attributes, WinBioVersion) + offsetof(WINBIO_VERSION, MajorVersion), 1);
  Store32(out, offsetof(Attributes, WinBioVersion) + offsetof(WINBIO_VERSION, MinorVersion), 0);
  Store32(out, offsetof(Attributes, SensorType), WINBIO_TYPE_FINGERPRINT);
  Store32(out, offsetof(Attributes, SensorSubType), WINBIO_FP_SENSOR_SUBTYPE_TOUCH);
  Store32(out, offsetof(Attributes, Capabilities), kSensorCapabilities);
  StoreWideField(out, offsetof(Attributes, ManufacturerName), FieldText(ManufacturerName));
  StoreWideField(out, offsetof(Attributes, ModelName), kModelName);
  StoreWideField(out, offsetof(Attributes, SerialNumber), kSerialNumber);
  Store32(out, offsetof(Attributes, FirmwareVersion) + offsetof(WINBIO_VERSION, MajorVersion), InfoBlock10[3]);
  Store32(out, offsetof(Attributes, FirmwareVersion) + offsetof(WINBIO_VERSION, MinorVersion), InfoBlock10[2]);
  Store32(out, offsetof(Attributes, SupportedFormatEntries), 1);
  Store16(out, offsetof(Attributes, SupportedFormat) + offsetof(WINBIO_REGISTERED_FORMAT, Owner),
          WINBIO_ANSI_381_FORMAT_OWNER);
  Store16(out, offsetof(Attributes, SupportedFormat) + offsetof(WINBIO_REGISTERED_FORMAT, Type),
          WINBIO_ANSI_381_FORMAT_TYPE);
  WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, sizeof(Attributes));
}

void CBioDev::ResetSensor(WDFREQUEST request) {
  DRV_TRACE_INFO(12, "ResetSensor");
  const std::span<std::uint8_t> out = TakePublicReplyBuffer(*this, request, sizeof(WINBIO_BLANK_PAYLOAD));
  if (out.empty()) return;
  StoreHeader(out, sizeof(WINBIO_BLANK_PAYLOAD));
  WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, sizeof(WINBIO_BLANK_PAYLOAD));
}

// Calibration has no device action. A buffer of 4 to 7 bytes gets PayloadSize 8 (the
// header the caller needs); a larger one gets the header with PayloadSize 16, the size of
// WINBIO_CALIBRATION_INFO. The reply never reports more bytes than the buffer holds: 8
// for a buffer of 8 to 15 bytes, 16 (the calibration data zero) from 16 bytes on. The rest
// of the buffer is left as it is.
void CBioDev::CalibrateSensor(WDFREQUEST request) {
  DRV_TRACE_INFO(13, "CalibrateSensor");
  const std::span<std::uint8_t> out = TakeRequestBuffers(*this, request).output;
  if (out.size() < kPayloadSizeField) {
    DRV_TRACE_ERROR(14, "CalibrateSensor: output of %u bytes refused", static_cast<ULONG>(out.size()));
    WdfRequestComplete(request, E_INVALIDARG);
    return;
  }
  if (out.size() < kHeaderSize) {
    Store32(out, offsetof(WINBIO_BLANK_PAYLOAD, PayloadSize), kHeaderSize);
    WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, kPayloadSizeField);
    return;
  }
  StoreHeader(out, sizeof(WINBIO_CALIBRATION_INFO));
  std::size_t reported = kHeaderSize;
  if (out.size() >= sizeof(WINBIO_CALIBRATION_INFO)) {
    const auto data = out.subspan(offsetof(WINBIO_CALIBRATION_INFO, CalibrationData),
                                  sizeof(WINBIO_CALIBRATION_INFO::CalibrationData));
    std::fill(data.begin(), data.end(), 0);
    reported = sizeof(WINBIO_CALIBRATION_INFO);
  }
  WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, reported);
}

// The sensor is reported ready in every state.
void CBioDev::GetSensorStatus(WDFREQUEST request) {
  DRV_TRACE_INFO(15, "GetSensorStatus");
  const std::span<std::uint8_t> out = TakePublicReplyBuffer(*this, request, sizeof(WINBIO_DIAGNOSTICS));
  if (out.empty()) return;
  StoreHeader(out, sizeof(WINBIO_DIAGNOSTICS));
  Store32(out, offsetof(WINBIO_DIAGNOSTICS, SensorStatus), WINBIO_SENSOR_READY);
  WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, sizeof(WINBIO_DIAGNOSTICS));
}
