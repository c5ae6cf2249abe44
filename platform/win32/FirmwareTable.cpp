// GetSystemFirmwareTable for 'RSMB', and the raw SMBIOS data built from the kernel's DMI
// tables: the entry point gives the version, the DMI file is the structure table as the
// firmware laid it down.
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

#include "platform/base/Faults.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemInternals.h"
#include "platform/win32/Win32.h"

namespace {

// Far above any real table; a larger file is not taken for one.
constexpr std::size_t kMaxTableBytes = 16u << 20;

std::optional<std::vector<std::uint8_t>> ReadFile(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  char chunk[4096];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + file.gcount());
    if (bytes.size() > limit) return std::nullopt;
  }
  if (file.bad()) return std::nullopt;
  return bytes;
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::string_view anchor) {
  return bytes.size() >= anchor.size() && std::memcmp(bytes.data(), anchor.data(), anchor.size()) == 0;
}

struct Version {
  std::uint8_t major;
  std::uint8_t minor;
};

// The three entry-point forms: 64-bit "_SM3_" (version at 7, 8), 32-bit "_SM_" (at 6, 7)
// and the legacy "_DMI_" one (a BCD revision at 14).
std::optional<Version> EntryPointVersion(const std::vector<std::uint8_t>& entryPoint) {
  if (StartsWith(entryPoint, "_SM3_") && entryPoint.size() >= 24) return Version{entryPoint[7], entryPoint[8]};
  if (StartsWith(entryPoint, "_SM_") && entryPoint.size() >= 31) return Version{entryPoint[6], entryPoint[7]};
  if (StartsWith(entryPoint, "_DMI_") && entryPoint.size() >= 15)
    return Version{static_cast<std::uint8_t>(entryPoint[14] >> 4), static_cast<std::uint8_t>(entryPoint[14] & 0x0F)};
  return std::nullopt;
}

}  // namespace

namespace ferrowyn::win32::detail {

std::optional<std::vector<std::uint8_t>> ReadKernelSmbiosTable(const std::filesystem::path& folder) {
  if (folder.empty()) return std::nullopt;
  const auto entryPoint = ReadFile(folder / "smbios_entry_point", 256);
  if (!entryPoint) return std::nullopt;
  const auto version = EntryPointVersion(*entryPoint);
  if (!version) return std::nullopt;
  const auto structures = ReadFile(folder / "DMI", kMaxTableBytes);
  if (!structures || structures->empty()) return std::nullopt;
  return smbios::BuildRawTable(version->major, version->minor, *structures);
}

}  // namespace ferrowyn::win32::detail

UINT GetSystemFirmwareTable(DWORD firmwareTableProviderSignature, DWORD firmwareTableID, PVOID firmwareTableBuffer,
                            DWORD bufferSize) {
  UNREFERENCED_PARAMETER(firmwareTableID);
  if (auto fault = ferrowyn::faults::Fail("GetSystemFirmwareTable")) {
    SetLastError(static_cast<DWORD>(*fault));
    return 0;
  }
  if (firmwareTableProviderSignature != RSMB_PROVIDER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto table = ferrowyn::win32::SmbiosTable();
  if (!table || table->empty() || table->size() > std::numeric_limits<UINT>::max()) {
    SetLastError(ERROR_NOT_FOUND);
    return 0;
  }
  const auto needed = static_cast<UINT>(table->size());
  if (!firmwareTableBuffer || bufferSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return needed;
  }
  std::memcpy(firmwareTableBuffer, table->data(), needed);
  return needed;
}
