// The hardware-ID parser: the multi-string split into its strings, the USB identifiers
// read from them, and the literal splitter both use. The list's buffer is exactly its
// 256 bytes, so the sanitizer build sees any read past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/device/CMocBioDev.h"
#include "driver/device/HardwareId.h"

namespace bringup_test {
namespace {

using Strings = std::vector<std::u16string>;

// A list as the property query leaves it: `text` copied into the buffer (as far as it
// fits) and `length` bytes reported.
void Fill(HardwareIdTable& list, std::u16string_view text, ULONG length) {
  // Capacity counts bytes while the buffer holds 16-bit characters, so 256 bytes give room for 128
  // of them.
  const std::size_t capacity = list.Capacity / sizeof(WCHAR);
  // The whole buffer is cleared first because a reported length may reach past the text. TwoIds
  // reports 30 characters for a text of 27, and the three extra ones must read as zeros.
  std::fill(list.Buffer.get(), list.Buffer.get() + capacity, u'\0');
  std::copy_n(text.begin(), std::min(text.size(), capacity), list.Buffer.get());
  // Stored as given, neither cut to the capacity nor made even, so a case can report 300 bytes for
  // a 256-byte buffer, or 3 bytes.
  list.Length = length;
}

struct MultiSzCase {
  // Also the suffix of the generated test name, so it must be unique within its list and made of
  // letters and digits.
  const char* name;
  std::u16string text;  // the buffer's content
  ULONG length;         // the bytes the query reported
  Strings strings;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the short name where it
// would otherwise dump the bytes of the case.
void PrintTo(const MultiSzCase& c, std::ostream* os) { *os << c.name; }

class MultiSz : public ::testing::TestWithParam<MultiSzCase> {};

TEST_P(MultiSz, GivesTheNonEmptyStrings) {
  CMocBioDev device(nullptr);
  Fill(device.HardwareIdList, GetParam().text, GetParam().length);
  // A string from an earlier split must be gone afterwards, even when the query returned nothing:
  // the split replaces the list and does not append to it.
  device.HardwareIdList.Strings = {u"left over"};
  SplitMultiSz(device.HardwareIdList);
  EXPECT_EQ(device.HardwareIdList.Strings, GetParam().strings);
}

using namespace std::string_literals;

// The s suffix keeps the embedded zeros, which a plain literal would end at. Lengths are written
// as characters times 2: in StopsAtTheReturnedLength, 8 bytes cover A, zero, B, zero, so C is not
// read. An odd 3 bytes hold one whole character, hence only A.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiSz,
    ::testing::Values(
        MultiSzCase{"TwoIds", u"USB\\VID_1&PID_2\0USB\\VID_1\0\0"s, 30 * 2, {u"USB\\VID_1&PID_2", u"USB\\VID_1"}},
        MultiSzCase{"NothingReturned", u"USB\\VID_1\0\0"s, 0, {}},
        MultiSzCase{"EmptyStringsLeftOut", u"A\0\0B\0\0"s, 6 * 2, {u"A", u"B"}},
        MultiSzCase{"StopsAtTheReturnedLength", u"A\0B\0C\0\0"s, 4 * 2, {u"A", u"B"}},
        MultiSzCase{"AnOddLengthEndsBeforeTheHalfCharacter", u"AB\0\0"s, 3, {u"A"}},
        MultiSzCase{"LastStringWithoutTerminator", u"A\0BCD"s, 5 * 2, {u"A", u"BCD"}},
        // A length beyond the buffer is read only as far as the buffer goes.
        MultiSzCase{"LongerThanTheBuffer", std::u16string(128, u'X'), 300, {std::u16string(128, u'X')}},
        MultiSzCase{"FullBufferWithoutTerminator", std::u16string(127, u'Y') + u"Z", 256,
                    {std::u16string(127, u'Y') + u"Z"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FieldCase {
  const char* name;
  Strings ids;
  const char16_t* key;
  USHORT value;  // starting from 0xFFFF
  // False where the key occurs but no string gives a number. A key that occurs nowhere is no
  // failure and gives true.
  bool result;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class Field : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Field, IsReadFromTheStrings) {
  HardwareIdTable list;
  // The strings are set directly, so the buffer and SplitMultiSz play no part in these cases.
  list.Strings = GetParam().ids;
  USHORT value = 0xFFFF;
  EXPECT_EQ(ParseHardwareIdField(list, GetParam().key, value), GetParam().result);
  EXPECT_EQ(value, GetParam().value);
}

// REV_ stands only in the first string, which shows that a later string without the key leaves the
// value already found alone.
const Strings kUsual = {u"USB\\VID_1234&PID_5678&REV_0100", u"USB\\VID_1234&PID_5678"};

// In the usual strings, the part before & is USB\VID_1234, and its piece after the underscore,
// 1234, is read as hexadecimal. Reading stops at the first other character, so " 0x12G4" gives
// 0x12. 0x12345678 keeps its low half, 0x5678, but 0x123456789 gives 0xFFFF and not 0x6789.
INSTANTIATE_TEST_SUITE_P(
    Cases, Field,
    ::testing::Values(FieldCase{"Vid", kUsual, u"VID_", 0x1234, true}, FieldCase{"Pid", kUsual, u"PID_", 0x5678, true},
                      FieldCase{"RevOnlyInTheFirst", kUsual, u"REV_", 0x0100, true},
                      FieldCase{"EmptyList", {}, u"VID_", 0xFFFF, true},
                      FieldCase{"KeyNowhere", {u"USB\\ROOT_HUB"}, u"VID_", 0xFFFF, true},
                      FieldCase{"LaterStringOverwrites", {u"USB\\VID_1111&PID_2222", u"USB\\VID_3333"}, u"VID_", 0x3333,
                                true},
                      FieldCase{"LowerCaseDigits", {u"USB\\VID_abcd"}, u"VID_", 0xABCD, true},
                      FieldCase{"BlanksAndPrefix", {u"USB\\VID_ 0x12G4"}, u"VID_", 0x0012, true},
                      FieldCase{"CharactersAfterTheDigits", {u"USB\\VID_12ZZ"}, u"VID_", 0x0012, true},
                      FieldCase{"Low16Bits", {u"USB\\VID_12345678"}, u"VID_", 0x5678, true},
                      FieldCase{"TooLargeSaturates", {u"USB\\VID_123456789"}, u"VID_", 0xFFFF, true},
                      FieldCase{"ThirdPieceIgnored", {u"HID\\VID_1234_EXTRA"}, u"VID_", 0x1234, true},
                      FieldCase{"FirstPartWithTheKey", {u"USB\\VID_1234&XVID_9999"}, u"VID_", 0x1234, true},
                      // A key without a readable number keeps the value and reports it.
                      FieldCase{"NotHexadecimal", {u"USB\\VID_XYZ"}, u"VID_", 0xFFFF, false},
                      FieldCase{"NoNumber", {u"USB\\VID_"}, u"VID_", 0xFFFF, false},
                      FieldCase{"NoSecondPiece", {u"VID_"}, u"VID_", 0xFFFF, false},
                      FieldCase{"OneGoodOneBad", {u"USB\\VID_XYZ", u"USB\\VID_4321"}, u"VID_", 0x4321, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
  const char* name;
  std::u16string text;
  std::u16string pattern;
  Strings pieces;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, GivesThePiecesBetweenMatches) {
  EXPECT_EQ(SplitByRegex(GetParam().text, GetParam().pattern), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    ::testing::Values(SplitCase{"Three", u"USB\\VID_1&PID_2&REV_3", u"&", {u"USB\\VID_1", u"PID_2", u"REV_3"}},
                      SplitCase{"Underscore", u"USB\\VID_1234", u"_", {u"USB\\VID", u"1234"}},
                      SplitCase{"AdjacentMatches", u"a&&b", u"&", {u"a", u"", u"b"}},
                      SplitCase{"LeadingMatch", u"&a", u"&", {u"", u"a"}},
                      SplitCase{"TrailingMatch", u"a&", u"&", {u"a"}},
                      SplitCase{"OnlyMatches", u"&&", u"&", {u"", u""}},
                      SplitCase{"EmptyText", u"", u"&", {}},
                      SplitCase{"NoMatch", u"abc", u"&", {u"abc"}},
                      SplitCase{"EmptyPattern", u"abc", u"", {u"abc"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bringup_test
