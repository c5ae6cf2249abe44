// The SMBIOS reader: ReadHostId against small crafted tables (both byte orders of the
// UUID, missing or unknown UUIDs, malformed structures) and SmbiosString on the strings
// of a structure. Tables come from the host's configuration, byte for byte; the reader's
// buffer is exactly the table's size, so the sanitizer build sees any read past it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/device/HostId.h"
#include "driver/trace/DriverTrace.h"
#include "platform/base/Faults.h"
#include "platform/trace/Trace.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemConfig.h"
#include "tests/support/TraceCapture.h"

namespace bringup_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Uuid = std::array<std::uint8_t, 16>;

constexpr Uuid kStored = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                          0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
constexpr Uuid kSwapped = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                           0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
constexpr Uuid kOther = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                         0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
constexpr Uuid kNone = {0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD,
                        0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD};

// A type-1 structure with a formatted part of `length` bytes (the UUID at 8 as far as it
// fits, strings 1, 2, 3 named at 4, 5, 6), its strings and, when `closed`, the final zero.
Bytes System(std::uint8_t length, const Uuid& uuid, std::vector<std::string> strings = {"Maker", "Product", "1.0"},
             bool closed = true) {
  Bytes s(length, 0);
  s[0] = 1;
  s[1] = length;
  s[2] = 0x01;
  for (std::size_t i = 4; i < 7 && i < length; ++i) s[i] = static_cast<std::uint8_t>(i - 3);
  for (std::size_t i = 0; i < 16 && 8 + i < length; ++i) s[8 + i] = uuid[i];
  for (const std::string& text : strings) {
    s.insert(s.end(), text.begin(), text.end());
    s.push_back(0);
  }
  if (strings.empty()) s.push_back(0);
  if (closed) s.push_back(0);
  return s;
}

Bytes End() { return {127, 4, 0xFF, 0xFE, 0, 0}; }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Raw(std::uint8_t major, std::uint8_t minor, const Bytes& structures) {
  return ferrowyn::win32::smbios::BuildRawTable(major, minor, structures);
}

Bytes Prefix(const Bytes& bytes, std::size_t count) { return Bytes(bytes.begin(), bytes.begin() + count); }

// The table with a header Length `difference` bytes off its real data length.
Bytes WithLength(Bytes raw, int difference) {
  const auto length = static_cast<std::uint32_t>(static_cast<int>(raw.size() - 8) + difference);
  for (std::size_t i = 0; i < 4; ++i) raw[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  return raw;
}

struct TableCase {
  const char* name;
  Bytes raw;
  bool found;
  Uuid hostId;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// The reader with the driver's tracing on, so the traced strings are read as well.
class SmbiosReader : public ::testing::Test {
 protected:
  void SetUp() override {
    ferrowyn::win32::ResetSystemConfig();
    ferrowyn::driver::trace::StartTracing(reinterpret_cast<PDRIVER_OBJECT>(&owner_), nullptr);
    ferrowyn::trace::EnableProvider(ferrowyn::driver::trace::kControlGuid, TRACE_LEVEL_VERBOSE, 0xFFFFFFFF);
    ferrowyn::trace::ClearCaptured();
  }
  void TearDown() override {
    ferrowyn::driver::trace::StopTracing();
    ferrowyn::win32::ResetSystemConfig();
  }

  ferrowyn::faults::Scope faults_;
  int owner_ = 0;
};

class Tables : public SmbiosReader, public ::testing::WithParamInterface<TableCase> {};

TEST_P(Tables, GiveTheHostId) {
  ferrowyn::win32::SetSmbiosTable(GetParam().raw);
  Uuid hostId{};
  EXPECT_EQ(ReadHostId(hostId), GetParam().found);
  EXPECT_EQ(hostId, GetParam().hostId);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tables,
    ::testing::Values(
        // From 2.6 on the first three UUID fields are little-endian and are turned around.
        TableCase{"Smbios28", Raw(2, 8, Join({System(27, kStored), End()})), true, kSwapped},
        TableCase{"Smbios26", Raw(2, 6, Join({System(27, kStored), End()})), true, kSwapped},
        TableCase{"Smbios30", Raw(3, 0, Join({System(27, kStored), End()})), true, kSwapped},
        TableCase{"Smbios25", Raw(2, 5, Join({System(27, kStored), End()})), true, kStored},
        TableCase{"Smbios24", Raw(2, 4, Join({System(27, kStored), End()})), true, kStored},
        TableCase{"ExactlyTheUuidField", Raw(2, 4, Join({System(24, kStored), End()})), true, kStored},
        TableCase{"NoSystemStructure", Raw(2, 8, End()), false, kNone},
        TableCase{"UnknownUuid", Raw(2, 4, Join({System(27, kNone), End()})), false, kNone},
        TableCase{"NoStrings", Raw(2, 4, Join({System(27, kStored, {}), End()})), true, kStored},
        TableCase{"ALaterSystemStructureWins", Raw(2, 4, Join({System(27, kStored), System(27, kOther), End()})), true,
                  kOther},
        // A type-1 structure too short to hold a UUID reads as one without.
        TableCase{"ShortSystemStructure", Raw(2, 4, Join({System(23, kStored), End()})), false, kNone},
        TableCase{"ShortSystemStructureLater", Raw(2, 4, Join({System(27, kStored), System(8, kOther), End()})), false,
                  kNone},
        // Malformed structures end the walk; what came before stands.
        TableCase{"LengthPastTheTable", Raw(2, 4, Join({System(27, kStored), Bytes{2, 200, 0, 0}})), true, kStored},
        TableCase{"SystemStructurePastTheTable", Raw(2, 4, Prefix(System(27, kStored), 20)), false, kNone},
        TableCase{"LengthBelowTheHeader", Raw(2, 4, Join({Bytes{2, 3, 0, 0, 0, 0}, System(27, kStored), End()})), false,
                  kNone},
        TableCase{"HeaderCutShort", Raw(2, 4, Join({System(27, kStored), Bytes{1, 27}})), true, kStored},
        TableCase{"StringsNotClosed", Raw(2, 4, System(27, kStored, {"Maker"}, false)), true, kStored},
        TableCase{"BytesAfterTheEnd", Raw(2, 4, Join({System(27, kStored), End(), Bytes{0, 0, 0}})), true, kStored},
        TableCase{"EmptyTable", Raw(2, 8, {}), false, kNone},
        TableCase{"LengthTooLarge", WithLength(Raw(2, 8, Join({System(27, kStored), End()})), +1), false, kNone},
        TableCase{"LengthTooSmall", WithLength(Raw(2, 8, Join({System(27, kStored), End()})), -1), false, kNone},
        TableCase{"ShorterThanTheHeader", Bytes{0, 2, 8, 0, 0}, false, kNone}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmbiosReader, NoTableOrAFailedReadGivesNoHostId) {
  ferrowyn::win32::SetNoSmbiosTable();
  Uuid hostId{};
  EXPECT_FALSE(ReadHostId(hostId));
  EXPECT_EQ(hostId, kNone);

  ferrowyn::win32::SetSmbiosTable(Raw(2, 8, Join({System(27, kStored), End()})));
  ferrowyn::faults::Arm("GetSystemFirmwareTable", {ERROR_INVALID_PARAMETER, 1});  // the size query passes
  hostId = {};
  EXPECT_FALSE(ReadHostId(hostId));
  EXPECT_EQ(hostId, kNone);
}

TEST_F(SmbiosReader, TracesTheSystemStringsPrintable) {
  ferrowyn::win32::SetSmbiosTable(Raw(2, 8, Join({System(27, kStored, {"Ma\x01ker", "Pro\x7F" "duct\xC3"}), End()})));
  Uuid hostId{};
  ASSERT_TRUE(ReadHostId(hostId));
  EXPECT_TRUE(ferrowyn::testing::AnyTraceContains("manufacturer \"Ma.ker\", product \"Pro.duct.\", version \"BAD_INDEX\""));
}

// One structure: formatted part of 8 bytes, then three strings.
Bytes Strings() {
  return Join({Bytes{1, 8, 0, 0, 1, 2, 3, 0}, Bytes{'M', 'a', 'k', 'e', 'r', 0},
               Bytes{'P', 'r', 'o', 0x01, 'd', 0x80, 0}, Bytes{'v', 0x7F, '2', 0xFF, 0}, Bytes{0}});
}

struct StringCase {
  const char* name;
  Bytes structure;
  std::uint8_t index;
  std::string text;
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class SmbiosStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(SmbiosStrings, AreReadWithinTheStructure) {
  Bytes structure = GetParam().structure;  // exactly sized: a read past it is caught
  EXPECT_EQ(SmbiosString(structure, GetParam().index), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmbiosStrings,
    ::testing::Values(StringCase{"IndexZero", Strings(), 0, "Not Specified"},
                      StringCase{"First", Strings(), 1, "Maker"},
                      StringCase{"NonPrintablesBecomeDots", Strings(), 2, "Pro.d."},
                      StringCase{"DeleteAndHighBytes", Strings(), 3, "v.2."},
                      StringCase{"PastTheLast", Strings(), 4, "BAD_INDEX"},
                      StringCase{"FarPastTheLast", Strings(), 255, "BAD_INDEX"},
                      StringCase{"NoStrings", Bytes{1, 4, 0, 0, 0, 0}, 1, "BAD_INDEX"},
                      StringCase{"NotTerminated", Bytes{1, 4, 0, 0, 'a', 'b', 'c'}, 1, "BAD_INDEX"},
                      StringCase{"TerminatedButNotClosed", Bytes{1, 4, 0, 0, 'a', 'b', 0}, 1, "ab"},
                      StringCase{"SecondNotClosed", Bytes{1, 4, 0, 0, 'a', 0}, 2, "BAD_INDEX"},
                      StringCase{"FormattedPartPastTheEnd", Bytes{1, 30, 0, 0, 'a', 0, 0}, 1, "BAD_INDEX"},
                      StringCase{"LengthBelowTheHeader", Bytes{1, 2, 'a', 0, 0}, 1, "BAD_INDEX"},
                      StringCase{"Empty", Bytes{}, 1, "BAD_INDEX"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmbiosString, ReplacesNonPrintablesInTheTable) {
  Bytes structure = Strings();
  SmbiosString(structure, 2);
  EXPECT_EQ(structure[8 + 6 + 3], '.');
  EXPECT_EQ(structure[8 + 6 + 5], '.');
  EXPECT_EQ(structure[8 + 6 + 7 + 1], 0x7F);  // string 3 untouched until it is read
}

}  // namespace
}  // namespace bringup_test
