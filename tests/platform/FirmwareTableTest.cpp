// GetSystemFirmwareTable('RSMB'): size query and fill, a buffer too small, tables set by
// the host, tables read from a kernel DMI folder (a crafted one, and the machine's own when
// it can be read), faults; and the SMBIOS builder's tables read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>

#include "platform/base/Faults.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/Win32.h"

namespace {

namespace smbios = ferrowyn::win32::smbios;
using Bytes = std::vector<std::uint8_t>;

// Tables are built with the smbios builder or written to a temporary DMI folder, installed as the
// system's table, and then fetched through GetSystemFirmwareTable like any caller would. The
// answer is an 8-byte header, with the version in bytes 1 and 2 and the length of the rest in
// bytes 4 to 7, followed by the structures. The installed table is state shared by the whole
// process, so the fixture resets it around each test. All sixteen UUID bytes differ, so a swapped
// or shifted byte shows up in a comparison.
constexpr std::array<std::uint8_t, 16> kUuid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// A small mix for the builder and parser: a structure with strings, one holding the UUID, one with
// no strings at all, and the end marker, which has to come last because parsing stops there.
std::vector<smbios::Structure> SampleStructures() {
  smbios::Structure bios{0, 0, {1, 2, 0x00, 0xF0, 3, 0x7F}, {"Vendor", "2.1"}};
  smbios::Structure noStrings{32, 7, {0, 0, 0, 0, 0, 0, 0}, {}};
  return {bios, smbios::SystemInformation(kUuid), noStrings, smbios::EndOfTable()};
}

// Reads the little-endian length from bytes 4 to 7, so 0x40, 0, 0, 0 gives 64. The top byte is
// cast before the shift because a plain int would overflow into its sign bit. The buffer must hold
// at least 8 bytes.
std::uint32_t Length(const Bytes& raw) {
  return static_cast<std::uint32_t>(raw[4] | raw[5] << 8 | raw[6] << 16 | static_cast<std::uint32_t>(raw[7]) << 24);
}

// Size query, then a read into a buffer of that size, as a caller does it.
std::optional<Bytes> ReadTable() {
  const UINT size = GetSystemFirmwareTable(RSMB_PROVIDER, 0, nullptr, 0);
  // Zero means there is no table or the call failed; GetLastError still holds the reason for the
  // caller to check.
  if (size == 0) return std::nullopt;
  Bytes buffer(size);
  if (GetSystemFirmwareTable(RSMB_PROVIDER, 0, buffer.data(), size) != size) return std::nullopt;
  return buffer;
}

class FirmwareTable : public ::testing::Test {
 protected:
  // Resetting on both sides keeps a table set elsewhere out of this test and this test's table out
  // of later ones. Faults need no line here, as the faults_ member disarms them when the fixture
  // is destroyed.
  void SetUp() override { ferrowyn::win32::ResetSystemConfig(); }
  void TearDown() override {
    ferrowyn::win32::ResetSystemConfig();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  // A DMI tables folder of the test's own, with the given files.
  const std::filesystem::path& DmiFolder(const Bytes& entryPoint, const std::optional<Bytes>& dmi) {
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("ferrowyn-dmi-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // One test calls this several times under the same name. Without the removal, a DMI file from
    // an earlier call would remain when nullopt asks for a folder without one.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const auto write = [this](const char* name, const Bytes& bytes) {
      std::ofstream(folder_ / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("smbios_entry_point", entryPoint);
    if (dmi) write("DMI", *dmi);
    return folder_;
  }
  ferrowyn::faults::Scope faults_;
  std::filesystem::path folder_;
};

TEST_F(FirmwareTable, SizeQueryThenFillAndATooSmallBuffer) {
  const Bytes raw = smbios::BuildRawTable(2, 8, SampleStructures());
  ferrowyn::win32::SetSmbiosTable(raw);

  EXPECT_EQ(GetSystemFirmwareTable(RSMB_PROVIDER, 0, nullptr, 0), raw.size());
  // One byte short is the closest failing size. The 0xAB fill makes a partial copy visible.
  Bytes small(raw.size() - 1, 0xAB);
  SetLastError(ERROR_SUCCESS);
  // The return value is the size needed, not zero, so a caller must compare it with its own buffer
  // size to notice that nothing was copied.
  EXPECT_EQ(GetSystemFirmwareTable(RSMB_PROVIDER, 0, small.data(), static_cast<DWORD>(small.size())), raw.size());
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](std::uint8_t b) { return b == 0xAB; })) << "written to";

  Bytes large(raw.size() + 16, 0xAB);
  EXPECT_EQ(GetSystemFirmwareTable(RSMB_PROVIDER, 0, large.data(), static_cast<DWORD>(large.size())), raw.size());
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), large.begin()));
  // With 16 spare bytes the call still returns the table's size, and the byte just after the table
  // keeps its fill.
  EXPECT_EQ(large[raw.size()], 0xAB);
}

TEST_F(FirmwareTable, HostTablesNoTableOtherProviderAndFaults) {
  // Raw bytes go out as they are, a Length that lies included.
  const Bytes lying = {0, 2, 8, 0, 0x40, 0, 0, 0, 127, 4, 0, 0, 0, 0};
  // The header claims 0x40, or 64, bytes, but only 6 follow it in this 14-byte table. The
  // one-argument form does not correct that.
  ferrowyn::win32::SetSmbiosTable(lying);
  EXPECT_EQ(ReadTable(), lying);

  const Bytes structures = smbios::BuildStructureTable(SampleStructures());
  // This form takes the version and bare structures and puts the header in front, with a length
  // that matches them.
  ferrowyn::win32::SetSmbiosTable(2, 4, structures);
  const auto table = ReadTable();
  ASSERT_TRUE(table);
  EXPECT_EQ((Bytes(table->begin(), table->begin() + 4)), (Bytes{0, 2, 4, 0}));
  EXPECT_EQ(Length(*table), structures.size());

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetSystemFirmwareTable(0x41435049 /* 'ACPI' */, 0, nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The 1 lets one use pass before the fault fires. The size query is that use, so the read after
  // it fails, a case callers meet only if they check the second call too.
  ferrowyn::faults::Arm("GetSystemFirmwareTable", {ERROR_INVALID_FUNCTION, 1});
  const UINT size = GetSystemFirmwareTable(RSMB_PROVIDER, 0, nullptr, 0);
  ASSERT_NE(size, 0u) << "the size query passes";
  Bytes buffer(size);
  EXPECT_EQ(GetSystemFirmwareTable(RSMB_PROVIDER, 0, buffer.data(), size), 0u) << "the read fails";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);

  ferrowyn::win32::SetNoSmbiosTable();
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetSystemFirmwareTable(RSMB_PROVIDER, 0, nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
}

// Entry points of the three forms (only the version bytes matter here).
Bytes EntryPoint(const char* anchor, std::size_t size, std::size_t versionAt, std::uint8_t major,
                 std::uint8_t minor) {
  // The rest stays zero, checksums included, so the reader must accept an entry point on its
  // anchor and version bytes alone.
  Bytes entry(size, 0);
  std::copy(anchor, anchor + std::strlen(anchor), entry.begin());
  entry[versionAt] = major;
  entry[versionAt + 1] = minor;
  return entry;
}

TEST_F(FirmwareTable, KernelFolderGivesVersionAndStructures) {
  struct Case {
    const char* name;
    Bytes entryPoint;
    std::uint8_t major, minor;
  };
  Bytes legacy(15, 0);
  std::copy_n("_DMI_", 5, legacy.begin());
  // One byte holds both numbers here: the high half gives major 2, the low half minor 6.
  legacy[14] = 0x26;  // BCD 2.6
  // The version sits at a different place in each form: bytes 7 and 8 after _SM3_, bytes 6 and 7
  // after _SM_, and byte 14 alone in the legacy form.
  const Case cases[] = {
      {"64-bit", EntryPoint("_SM3_", 24, 7, 3, 2), 3, 2},
      {"32-bit", EntryPoint("_SM_", 31, 6, 2, 8), 2, 8},
      {"legacy", legacy, 2, 6},
  };
  const Bytes dmi = smbios::BuildStructureTable(SampleStructures());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ferrowyn::win32::UseKernelSmbiosTable(DmiFolder(c.entryPoint, dmi));
    const auto table = ReadTable();
    ASSERT_TRUE(table);
    EXPECT_EQ((Bytes(table->begin(), table->begin() + 4)), (Bytes{0, c.major, c.minor, 0}));
    EXPECT_EQ(Length(*table), dmi.size());
    EXPECT_TRUE(std::equal(dmi.begin(), dmi.end(), table->begin() + 8));
  }

  // The entry point is a good one, so the missing DMI file is the only cause. The next case turns
  // this round, with good structures behind an unknown anchor.
  ferrowyn::win32::UseKernelSmbiosTable(DmiFolder(EntryPoint("_SM3_", 24, 7, 3, 2), std::nullopt));
  EXPECT_EQ(GetSystemFirmwareTable(RSMB_PROVIDER, 0, nullptr, 0), 0u) << "no DMI file";
  ferrowyn::win32::UseKernelSmbiosTable(DmiFolder(Bytes(31, 'x'), dmi));
  EXPECT_EQ(GetSystemFirmwareTable(RSMB_PROVIDER, 0, nullptr, 0), 0u) << "no entry point anchor";
}

TEST_F(FirmwareTable, TheMachinesOwnTableWhenReadable) {
  // Reading this file often needs root, so the test is skipped where it can't be opened. No table
  // is set after the reset in SetUp, and the answer then comes from the machine.
  if (!std::ifstream("/sys/firmware/dmi/tables/DMI", std::ios::binary)) GTEST_SKIP() << "no readable DMI table here";
  const auto table = ReadTable();
  ASSERT_TRUE(table);
  ASSERT_GE(table->size(), 8u);
  EXPECT_EQ((*table)[0], 0);
  EXPECT_GE((*table)[1], 2) << "SMBIOS major version";
  EXPECT_EQ(Length(*table), table->size() - 8);
  EXPECT_TRUE(smbios::ParseStructureTable(std::span(*table).subspan(8)));
}

TEST_F(FirmwareTable, BuilderTablesRoundTrip) {
  const auto structures = SampleStructures();
  for (std::uint8_t minor : {4, 8}) {
    const Bytes raw = smbios::BuildRawTable(2, minor, structures);
    ferrowyn::win32::SetSmbiosTable(raw);
    const auto table = ReadTable();
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)[2], minor);
    EXPECT_EQ(Length(*table), table->size() - 8);
    // Skipping the 8 header bytes leaves the structures alone; parsing them must give back equal
    // values, strings and order included.
    EXPECT_EQ(smbios::ParseStructureTable(std::span(*table).subspan(8)), structures);
  }

  // The type-1 structure's UUID sits at its bytes 8 to 23, after a 27-byte formatted part.
  const Bytes one = smbios::BuildStructureTable(std::span(structures).subspan(1, 1));
  EXPECT_EQ(one[0], 1);
  EXPECT_EQ(one[1], 27);
  EXPECT_TRUE(std::equal(kUuid.begin(), kUuid.end(), one.begin() + 8));
  // The strings start right after the 27-byte formatted part. The length 6 is passed because a
  // std::string built from the literal alone would stop before the zero.
  EXPECT_EQ(std::string(one.begin() + 27, one.begin() + 33), std::string("Maker\0", 6));
  // A structure without strings ends in two zero bytes.
  EXPECT_EQ(smbios::BuildStructureTable(std::vector{smbios::EndOfTable()}), (Bytes{127, 4, 0xFF, 0xFE, 0, 0}));
}

TEST_F(FirmwareTable, ParserRefusesTablesThatRunPastTheirEnd) {
  const Bytes good = smbios::BuildStructureTable(SampleStructures());
  const Bytes cases[] = {
      Bytes(good.begin(), good.end() - 1),  // End-of-Table cut short
      Bytes{1, 30, 0, 0, 0, 0},             // formatted part longer than the data
      Bytes{1, 3, 0, 0, 0, 0},              // length below the header
      Bytes{1, 4, 0, 0, 'a', 'b'},          // strings without an end
      Bytes{1, 4, 0, 0, 0, 'a', 0, 0},      // a lone zero before a string
  };
  for (const Bytes& bytes : cases) EXPECT_FALSE(smbios::ParseStructureTable(bytes)) << ::testing::PrintToString(bytes);
  // Bytes after End-of-Table are the kernel's slack, not structures.
  Bytes slack = good;
  // Sixteen zero bytes would read as a structure of length 0, which is below the 4-byte header and
  // would be refused. The parse succeeds with 4 structures only because it stops at the end
  // marker.
  slack.insert(slack.end(), 16, 0);
  EXPECT_EQ(smbios::ParseStructureTable(slack)->size(), 4u);
}

}  // namespace
