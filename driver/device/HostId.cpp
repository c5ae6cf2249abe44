// Reading HostId from the raw SMBIOS table.
//
// The table is outside input: every structure is checked against the end of the data
// before it is read. A structure whose header or formatted part does not fit, or whose
// strings run to the end of the data without their closing pair of zero bytes, ends the
// walk (what came before it stands). A type-1 structure shorter than 24 bytes has no UUID
// field (SMBIOS 2.0): it reads as a structure without UUID, so it replaces an earlier
// UUID with 0xDD like any later type-1 structure replaces an earlier one.
#include "driver/device/HostId.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "common/LittleEndian.h"
#include "driver/trace/DriverTrace.h"
#include "platform/win32/FirmwareTable.h"
#include "platform/win32/Win32.h"

namespace {
constexpr GUID kTraceFileGuid = {0x6f0e5a7c, 0x41b9, 0x4d2e, {0x8c, 0x3a, 0x5e, 0x91, 0x07, 0xd4, 0x2b, 0x66}};

constexpr UCHAR kNotFound = 0xDD;
constexpr std::uint8_t kTypeSystemInformation = 1;
constexpr std::size_t kStructureHeaderSize = 4;  // type, length, handle
constexpr std::size_t kUuidOffset = 8;
constexpr std::size_t kUuidEnd = kUuidOffset + 16;
constexpr unsigned kVersionWithLittleEndianUuid = 0x0206;
// Structure bytes 8 to 15 as the first half of HostId, from SMBIOS 2.6 on.
constexpr std::size_t kSwappedHalf[8] = {11, 10, 9, 8, 13, 12, 15, 14};

// Offset of the pair of zero bytes that ends the strings of the structure at `at`, whose
// formatted part is `length` bytes; none when the data ends first.
std::optional<std::size_t> StringsEnd(std::span<const UCHAR> data, std::size_t at, std::size_t length) {
  for (std::size_t i = at + length; i + 1 < data.size(); ++i)
    if (data[i] == 0 && data[i + 1] == 0) return i;
  return std::nullopt;
}

void TraceSystemInformation(std::span<UCHAR> structure) {
  if (!ferrowyn::driver::trace::IsEnabled(TRACE_LEVEL_INFORMATION)) return;
  const std::size_t length = structure[1];
  const auto field = [&](std::size_t offset) -> UCHAR { return offset < length ? structure[offset] : 0; };
  const std::string maker = SmbiosString(structure, field(4));
  const std::string product = SmbiosString(structure, field(5));
  const std::string version = SmbiosString(structure, field(6));
  DRV_TRACE_INFO(10, "SMBIOS system: manufacturer \"%s\", product \"%s\", version \"%s\"", maker.c_str(),
                 product.c_str(), version.c_str());
}

void CopyUuid(std::span<const UCHAR> structure, unsigned version, std::span<UCHAR, 16> destination) {
  if (version < kVersionWithLittleEndianUuid) {
    std::copy_n(structure.begin() + kUuidOffset, 8, destination.begin());
  } else {
    for (std::size_t i = 0; i < 8; ++i) destination[i] = structure[kSwappedHalf[i]];
  }
  std::copy_n(structure.begin() + kUuidOffset + 8, 8, destination.begin() + 8);
}

}  // namespace

std::string SmbiosString(std::span<UCHAR> structure, UCHAR index) {
  if (index == 0) return "Not Specified";
  if (structure.size() < kStructureHeaderSize || structure[1] < kStructureHeaderSize ||
      structure[1] > structure.size())
    return "BAD_INDEX";
  std::size_t at = structure[1];
  for (UCHAR number = 1;; ++number) {
    const auto end = std::find(structure.begin() + at, structure.end(), UCHAR{0});
    if (end == structure.end() || end == structure.begin() + at) return "BAD_INDEX";
    if (number == index) {
      for (auto c = structure.begin() + at; c != end; ++c)
        if (*c < 0x20 || *c > 0x7E) *c = '.';
      return std::string(structure.begin() + at, end);
    }
    at = static_cast<std::size_t>(end - structure.begin()) + 1;
  }
}

bool ReadHostId(std::span<UCHAR, 16> destination) {
  std::fill(destination.begin(), destination.end(), kNotFound);

  const UINT size = GetSystemFirmwareTable(RSMB_PROVIDER, 0, nullptr, 0);
  if (size == 0) {
    DRV_TRACE_ERROR(20, "ReadHostId: no SMBIOS table, error %u", GetLastError());
    return false;
  }
  std::unique_ptr<UCHAR[]> buffer(new (std::nothrow) UCHAR[size]());
  if (!buffer) {
    DRV_TRACE_ERROR(21, "ReadHostId: no memory for an SMBIOS table of %u bytes", size);
    return false;
  }
  if (GetSystemFirmwareTable(RSMB_PROVIDER, 0, buffer.get(), size) == 0) {
    DRV_TRACE_ERROR(22, "ReadHostId: SMBIOS table not read, error %u", GetLastError());
    return false;
  }
  const std::span<UCHAR> raw(buffer.get(), size);
  const ULONG length = size >= kRawSmbiosHeaderSize ? ferrowyn::le::Load32(raw, 4) : 0;
  if (size < kRawSmbiosHeaderSize || length != size - kRawSmbiosHeaderSize) {
    DRV_TRACE_ERROR(23, "ReadHostId: SMBIOS table of %u bytes claims %u bytes of data", size, length);
    return false;
  }
  const unsigned version = raw[1] * 256u + raw[2];
  const std::span<UCHAR> data = raw.subspan(kRawSmbiosHeaderSize, length);

  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t left = data.size() - at;
    if (left < kStructureHeaderSize || data[at + 1] < kStructureHeaderSize || data[at + 1] > left) {
      DRV_TRACE_ERROR(24, "ReadHostId: SMBIOS structure at offset %u does not fit the table", static_cast<ULONG>(at));
      break;
    }
    const std::size_t formatted = data[at + 1];
    if (data[at] == kTypeSystemInformation) {
      const std::span<UCHAR> structure = data.subspan(at);
      TraceSystemInformation(structure);
      std::fill(destination.begin(), destination.end(), kNotFound);
      if (formatted >= kUuidEnd)
        CopyUuid(structure, version, destination);
      else
        DRV_TRACE_ERROR(25, "ReadHostId: system structure of %u bytes has no UUID", static_cast<ULONG>(formatted));
    }
    const std::optional<std::size_t> end = StringsEnd(data, at, formatted);
    if (!end) {
      DRV_TRACE_ERROR(26, "ReadHostId: strings of the SMBIOS structure at offset %u are not closed",
                      static_cast<ULONG>(at));
      break;
    }
    at = *end + 2;
  }

  if (std::all_of(destination.begin(), destination.end(), [](UCHAR b) { return b == kNotFound; })) {
    DRV_TRACE_INFO(27, "ReadHostId: the SMBIOS table holds no system UUID");
    return false;
  }
  return true;
}
