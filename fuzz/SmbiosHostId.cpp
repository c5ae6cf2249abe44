// Fuzz target: arbitrary bytes as the machine's raw SMBIOS table (RawSMBIOSData, header
// included), read by ReadHostId, and every structure of it through SmbiosString.
//
// The bytes go in twice: verbatim, so the header's Length may lie, and with the first two
// bytes as the version and the rest as the structure table, so the walk over structures
// is reached for most inputs instead of stopping at the length check.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "driver/device/HostId.h"
#include "platform/win32/FirmwareTable.h"
#include "platform/win32/SystemConfig.h"

namespace {

// Walks the structures as the driver does and reads strings 0 to 5 and 255 of each; the
// structure's copy is what SmbiosString may rewrite.
void ReadStrings(std::vector<std::uint8_t> data) {
  std::size_t at = 0;
  while (at + 4 <= data.size()) {
    const std::size_t formatted = data[at + 1];
    if (formatted < 4 || formatted > data.size() - at) return;
    const std::span<UCHAR> structure(data.data() + at, data.size() - at);
    for (UCHAR index : {0, 1, 2, 3, 4, 5, 255}) (void)SmbiosString(structure, index);
    std::size_t end = at + formatted;
    while (end + 1 < data.size() && !(data[end] == 0 && data[end + 1] == 0)) ++end;
    if (end + 1 >= data.size()) return;
    at = end + 2;
  }
}

void ReadHostIdChecked() {
  std::array<UCHAR, 16> hostId{};
  const bool found = ReadHostId(hostId);
  bool allNotFound = true;
  for (UCHAR b : hostId) allNotFound = allNotFound && b == 0xDD;
  // "Not found" is exactly sixteen bytes 0xDD.
  if (found == allNotFound) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> input(bytes, size);

  ferrowyn::win32::SetSmbiosTable(std::vector<std::uint8_t>(input.begin(), input.end()));
  ReadHostIdChecked();

  if (size >= 2) {
    const std::span<const std::uint8_t> structures = input.subspan(2);
    ferrowyn::win32::SetSmbiosTable(input[0], input[1], structures);
    ReadHostIdChecked();
    ReadStrings(std::vector<std::uint8_t>(structures.begin(), structures.end()));
  }
  ReadStrings(std::vector<std::uint8_t>(input.begin(), input.end()));
  return 0;
}
