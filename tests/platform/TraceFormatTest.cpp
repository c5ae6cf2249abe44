// Registered message formats applied to argument bytes: each conversion reads only the
// bytes of its own argument.
#include <gtest/gtest.h>

#include "platform/trace/Trace.h"

namespace {

constexpr GUID kControl = {0x7e57f0f0, 0x1, 0x2, {0xF, 0, 0, 0, 0, 0, 0, 1}};
constexpr GUID kMessages = {0x7e57f0f1, 0x1, 0x2, {0xF, 0, 0, 0, 0, 0, 0, 2}};

using Bytes = std::vector<std::uint8_t>;

struct FormatCase {
  const char* name;
  const char* format;
  // The raw bytes of each argument, in the order the format uses them.
  std::vector<Bytes> arguments;
  const char* expected;
};

Bytes LittleEndian(std::uint64_t v, int size) {
  Bytes out;
  // Takes the lowest byte first: 0xBEEF with size 4 becomes EF BE 00 00.
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}
Bytes U32(std::uint32_t v) { return LittleEndian(v, 4); }
Bytes U64(std::uint64_t v) { return LittleEndian(v, 8); }

// Stores the logger handle through the context pointer without looking at the request code.
ULONG Callback(WMIDPREQUESTCODE, PVOID context, ULONG*, PVOID buffer) {
  *static_cast<TRACEHANDLE*>(context) = GetTraceLoggerHandle(buffer);
  return 0;
}

class MessageFormat : public ::testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override {
    // The context is the address of logger_, so the enable call on the next line fills it through
    // the callback. Registration has to come first, or there would be no provider to enable.
    ASSERT_EQ(RegisterTraceGuidsW(Callback, &logger_, &kControl, 0, nullptr, nullptr, nullptr, &registration_), 0u);
    ASSERT_TRUE(ferrowyn::trace::EnableProvider(kControl, 5, 1));
    // Drops records of earlier cases, so the last record in Send belongs to the message just sent.
    ferrowyn::trace::ClearCaptured();
  }
  void TearDown() override { UnregisterTraceGuids(registration_); }

  // Sends the case's arguments as (pointer, length) pairs; up to three are enough here.
  std::string Send(const FormatCase& c) {
    // Every case uses message number 1, so this registration has to replace the format of the case
    // before.
    ferrowyn::trace::RegisterMessageFormat(kMessages, 1, 4, c.format);
    const auto& a = c.arguments;
    // A null pointer ends the argument list of TraceMessage. With one argument p(1) is null and
    // the rest is not read, which is how MissingArgument comes to have a conversion without data.
    auto p = [&](std::size_t i) { return i < a.size() ? static_cast<const void*>(a[i].data()) : nullptr; };
    // Both branches yield std::size_t, the width TraceMessage reads a length with; a plain int 0
    // would not match in a variable argument list.
    auto n = [&](std::size_t i) { return i < a.size() ? a[i].size() : std::size_t{0}; };
    TraceMessage(logger_, 43, &kMessages, 1, p(0), n(0), p(1), n(1), p(2), n(2), nullptr);
    const auto records = ferrowyn::trace::Captured();
    // The placeholder turns an empty capture into a readable mismatch instead of a call to back()
    // on an empty vector.
    return records.empty() ? "<nothing captured>" : records.back().text;
  }

  TRACEHANDLE logger_ = 0;
  TRACEHANDLE registration_ = 0;
};

TEST_P(MessageFormat, ProducesTheExpectedText) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(Send(c), c.expected);
}

// Some rows cover data that does not fit the conversion: three bytes for %u are printed as hex in
// angle brackets, a text without terminator stops at its own length, and a conversion without an
// argument prints a marker. In Signed, 0xFFFFFFFB read as a signed 32-bit number is -5.
INSTANTIATE_TEST_SUITE_P(
    Conversions, MessageFormat,
    ::testing::Values(
        FormatCase{"Unsigned", "%u items", {U32(7)}, "7 items"},
        FormatCase{"Signed", "%d", {U32(0xFFFFFFFB)}, "-5"},
        FormatCase{"Hex", "%x/%X", {U32(0xBEEF), U32(0xBEEF)}, "beef/BEEF"},
        FormatCase{"ZeroPaddedWidth", "[%08x] [%-4u]", {U32(0x1234), U32(7)}, "[00001234] [7   ]"},
        FormatCase{"Long", "%llu %llx", {U64(~0ull), U64(0x1234567890ull)}, "18446744073709551615 1234567890"},
        FormatCase{"Pointer", "%p", {U64(0xABC0)}, "0xabc0"},
        FormatCase{"Texts", "%s and %S", {{'a', 'b', 'c', 0}, {'w', 0, 'i', 0, 0, 0}}, "abc and wi"},
        FormatCase{"UnterminatedText", "%s|", {{'a', 'b', 'c'}}, "abc|"},
        FormatCase{"HexBytes", "key %!", {{0x01, 0xAB, 0xFF}}, "key 01 AB FF"},
        FormatCase{"OddSizedNumber", "%u", {{1, 2, 3}}, "<01 02 03>"},
        FormatCase{"MissingArgument", "%u %u", {U32(1)}, "1 <missing>"},
        FormatCase{"Percent", "100%% of %u", {U32(3)}, "100% of 3"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
