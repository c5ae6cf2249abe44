// SMBIOS structures laid down and read back, byte by byte, in the table's little-endian
// layout.
#include "platform/win32/SmbiosBuilder.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win32/FirmwareTable.h"

namespace ferrowyn::win32::smbios {

namespace {

// Turns structures into the bytes of an SMBIOS table and turns such bytes back into structures.
// Building appends each structure in the order given to one growing buffer, and the raw form then
// puts a version and length header in front. Parsing expects the structure table without that raw
// header, and returns either the whole list or nothing. A structure that cannot be laid down
// aborts the process, while bad bytes given to the parser only yield std::nullopt.
constexpr std::size_t kHeaderSize = 4;  // type, length, handle

[[noreturn]] void Unbuildable(const char* what) {
  std::fprintf(stderr, "ferrowyn: SMBIOS builder: %s\n", what);
  std::abort();
}

void AppendStructure(std::vector<std::uint8_t>& out, const Structure& structure) {
  // The length byte counts the header too, so at most 251 bytes may follow it: 4 + 251 = 255.
  if (structure.formatted.size() > 255 - kHeaderSize) Unbuildable("formatted part over 255 bytes");
  out.push_back(structure.type);
  out.push_back(static_cast<std::uint8_t>(kHeaderSize + structure.formatted.size()));
  out.push_back(static_cast<std::uint8_t>(structure.handle));
  out.push_back(static_cast<std::uint8_t>(structure.handle >> 8));
  out.insert(out.end(), structure.formatted.begin(), structure.formatted.end());
  for (const std::string& text : structure.strings) {
    // A zero byte ends a string and an empty string reads as the end of the set, so either would
    // shift what a reader takes for the next structure.
    if (text.empty() || text.find('\0') != std::string::npos) Unbuildable("a string that is empty or holds a zero");
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  if (structure.strings.empty()) out.push_back(0);
  out.push_back(0);
}

}  // namespace

Structure SystemInformation(const std::array<std::uint8_t, 16>& uuid, std::string manufacturer,
                            std::string productName, std::string version, std::string serialNumber,
                            std::uint16_t handle) {
  Structure structure{kSystemInformation, handle, {}, {}};
  // Bytes 4 to 7: string numbers; 8 to 23: UUID; 24: wake-up type (power switch);
  // 25, 26: SKU and family strings (none).
  structure.formatted = {1, 2, 3, 4};
  structure.formatted.insert(structure.formatted.end(), uuid.begin(), uuid.end());
  structure.formatted.insert(structure.formatted.end(), {6, 0, 0});
  // The order must match string numbers 1 to 4 written above. An empty argument is accepted here
  // but aborts once the table is built.
  structure.strings = {std::move(manufacturer), std::move(productName), std::move(version), std::move(serialNumber)};
  return structure;
}

Structure EndOfTable(std::uint16_t handle) { return Structure{kEndOfTable, handle, {}, {}}; }

std::vector<std::uint8_t> BuildStructureTable(std::span<const Structure> structures) {
  std::vector<std::uint8_t> table;
  for (const Structure& structure : structures) AppendStructure(table, structure);
  return table;
}

std::vector<std::uint8_t> BuildRawTable(std::uint8_t major, std::uint8_t minor,
                                        std::span<const std::uint8_t> structureTable) {
  std::vector<std::uint8_t> raw(kRawSmbiosHeaderSize);
  raw[0] = 0;  // calling method
  raw[1] = major;
  raw[2] = minor;
  raw[3] = 0;  // DMI revision
  const auto length = static_cast<std::uint32_t>(structureTable.size());
  // Low byte first: a table of 300 bytes (0x012C) gives 2C 01 00 00.
  for (std::size_t i = 0; i < 4; ++i) raw[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  raw.insert(raw.end(), structureTable.begin(), structureTable.end());
  return raw;
}

std::vector<std::uint8_t> BuildRawTable(std::uint8_t major, std::uint8_t minor, std::span<const Structure> structures) {
  return BuildRawTable(major, minor, BuildStructureTable(structures));
}

// Empty input gives an empty list, not std::nullopt, and a table may end without an End-of-Table
// structure.
std::optional<std::vector<Structure>> ParseStructureTable(std::span<const std::uint8_t> table) {
  std::vector<Structure> structures;
  std::size_t at = 0;
  while (at < table.size()) {
    if (table.size() - at < kHeaderSize) return std::nullopt;
    const std::size_t length = table[at + 1];
    // The length includes the header, so a value below 4 would make the copied range below run
    // backwards. Checking against the bytes left keeps that range inside the table.
    if (length < kHeaderSize || length > table.size() - at) return std::nullopt;
    Structure structure;
    structure.type = table[at];
    structure.handle = static_cast<std::uint16_t>(table[at + 2] | (table[at + 3] << 8));
    structure.formatted.assign(table.begin() + at + kHeaderSize, table.begin() + at + length);
    // Strings follow until two zero bytes in a row; with none, the set is just those two.
    std::size_t next = at + length;
    if (table.size() - next >= 2 && table[next] == 0 && table[next + 1] == 0) {
      next += 2;
    } else {
      while (true) {
        std::size_t end = next;
        while (end < table.size() && table[end] != 0) ++end;
        if (end == next || end >= table.size()) return std::nullopt;  // a lone zero, or no end
        structure.strings.emplace_back(table.begin() + next, table.begin() + end);
        next = end + 1;
        if (next >= table.size()) return std::nullopt;
        // A zero straight after a string's own terminator closes the set: 41 42 00 00 holds the
        // single string AB.
        if (table[next] == 0) {
          ++next;
          break;
        }
      }
    }
    const bool last = structure.type == kEndOfTable;
    structures.push_back(std::move(structure));
    at = next;
    // Bytes after End-of-Table are ignored, so they cannot make the parse fail.
    if (last) break;
  }
  return structures;
}

}  // namespace ferrowyn::win32::smbios
