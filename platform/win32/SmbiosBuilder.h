// Building and reading SMBIOS tables, so tests and hosts can give the machine a table of
// their choice: a version, the structures with their strings, or a type-1 record with a
// given UUID (System Information; its UUID field is bytes 8 to 23).
//
// A structure is laid down as SMBIOS does it: type, length of the formatted part, handle
// (u16, little-endian), the rest of the formatted part, then its strings, each ending in a
// zero byte, and one more zero byte (two when there are no strings). The builder stops the
// process with a message for a structure it cannot express (formatted part over 255
// bytes, an empty string or one holding a zero byte): those are tests gone wrong. For
// malformed tables, set raw bytes instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ferrowyn::win32::smbios {

struct Structure {
  std::uint8_t type = 0;
  std::uint16_t handle = 0;
  std::vector<std::uint8_t> formatted;  // the formatted part after its 4-byte header
  std::vector<std::string> strings;     // string 1, 2, ...
  bool operator==(const Structure&) const = default;
};

constexpr std::uint8_t kSystemInformation = 1;
constexpr std::uint8_t kEndOfTable = 127;

// Type 1 with manufacturer, product name, version and serial as strings 1 to 4 and the 16
// UUID bytes as given (27-byte formatted part, as from SMBIOS 2.4 on).
Structure SystemInformation(const std::array<std::uint8_t, 16>& uuid, std::string manufacturer = "Maker",
                            std::string productName = "Product", std::string version = "1.0",
                            std::string serialNumber = "0001", std::uint16_t handle = 1);
// Type 127, which closes a table.
Structure EndOfTable(std::uint16_t handle = 0xFEFF);

std::vector<std::uint8_t> BuildStructureTable(std::span<const Structure> structures);
// The RawSMBIOSData form: 8-byte header (Length = the structure table's size) and table.
std::vector<std::uint8_t> BuildRawTable(std::uint8_t major, std::uint8_t minor, std::span<const Structure> structures);
std::vector<std::uint8_t> BuildRawTable(std::uint8_t major, std::uint8_t minor,
                                        std::span<const std::uint8_t> structureTable);

// Reads a structure table back; std::nullopt when a structure runs past the end of the
// data or its length is below 4. The walk ends after an End-of-Table structure or at the
// end of the data (the kernel's table may carry unused bytes after End-of-Table).
std::optional<std::vector<Structure>> ParseStructureTable(std::span<const std::uint8_t> table);

}  // namespace ferrowyn::win32::smbios
