// VerQueryValueW on version blocks: the fixed info of a valid block, and failure without a
// read past the stated length for blocks that are short, malformed or missing. Each block
// sits in a buffer of exactly its size, so AddressSanitizer sees any read beyond it.
#include <gtest/gtest.h>

#include <functional>

#include "platform/win32/Module.h"
#include "platform/win32/Win32.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ferrowyn::win32::kVersionBlockSize;

// Stores the low byte first, so 91 becomes 5B 00. Both at and at + 1 must lie inside the block, as
// the index is not checked.
void PutU16(Bytes& block, std::size_t at, std::uint16_t value) {
  block[at] = static_cast<std::uint8_t>(value);
  block[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// No buffer size is passed on: the length stated in the block's first two bytes is all
// VerQueryValueW has to go by.
BOOL Query(const Bytes& block, LPCWSTR subBlock, VS_FIXEDFILEINFO** info, UINT* length) {
  return VerQueryValueW(block.data(), subBlock, reinterpret_cast<LPVOID*>(info), length);
}

TEST(VersionResource, ValidBlockGivesTheFixedInfo) {
  const Bytes block = ferrowyn::win32::MakeVersionResource(10, 0, 22621, 4321);
  ASSERT_EQ(block.size(), kVersionBlockSize);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(Query(block, u"\\", &info, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->dwSignature, VS_FFI_SIGNATURE);
  // A version is packed as two 16-bit halves per field: major and minor in the MS field, build and
  // revision in the LS field. For 10.0.22621.4321 the upper half of LS is 22621 and the lower half
  // 4321.
  EXPECT_EQ(info->dwFileVersionMS >> 16, 10u);
  EXPECT_EQ(info->dwFileVersionMS & 0xFFFF, 0u);
  EXPECT_EQ(info->dwFileVersionLS >> 16, 22621u);
  EXPECT_EQ(info->dwFileVersionLS & 0xFFFF, 4321u);
  EXPECT_EQ(info->dwProductVersionMS, info->dwFileVersionMS);
}

struct BadBlock {
  const char* name;
  std::function<void(Bytes&)> spoil;  // may also shorten the buffer to the stated length
};

class MalformedBlock : public ::testing::TestWithParam<BadBlock> {};

TEST_P(MalformedBlock, FailsWithoutReadingPastTheStatedLength) {
  Bytes valid = ferrowyn::win32::MakeVersionResource(1, 2, 3, 4);
  GetParam().spoil(valid);
  // Shrinking with resize keeps the old capacity, so a read past the end could still land in
  // memory the vector owns. The copy avoids that.
  const Bytes block(valid.begin(), valid.end());  // allocation of exactly this size
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  EXPECT_FALSE(Query(block, u"\\", &info, &length));
  EXPECT_EQ(info, nullptr);
}

// Offsets in the block: total length at 0, value length at 2, type at 4, and the key from 6 with
// its terminator at 36. After padding, the fixed info starts at 40 with its signature. Its 52
// bytes end at 92, so a block cut to 91 lacks the last one. The truncating rows also lower the
// stated length, so length and buffer agree.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MalformedBlock,
    ::testing::Values(
        BadBlock{"TruncatedFixedInfo", [](Bytes& b) { PutU16(b, 0, 91); b.resize(91); }},
        BadBlock{"TruncatedToHeader", [](Bytes& b) { PutU16(b, 0, 6); b.resize(6); }},
        BadBlock{"OnlyTheLength", [](Bytes& b) { PutU16(b, 0, 2); b.resize(2); }},
        BadBlock{"WrongValueLength", [](Bytes& b) { PutU16(b, 2, 48); }},
        BadBlock{"TextType", [](Bytes& b) { PutU16(b, 4, 1); }},
        BadBlock{"WrongKey", [](Bytes& b) { PutU16(b, 6, u'X'); }},
        BadBlock{"KeyNotTerminated", [](Bytes& b) { PutU16(b, 36, u'!'); }},
        BadBlock{"WrongSignature", [](Bytes& b) { b[40] ^= 0xFF; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionResource, MissingBlockOrUnknownSubBlockFails) {
  const Bytes block = ferrowyn::win32::MakeVersionResource(1, 2, 3, 4);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  EXPECT_FALSE(VerQueryValueW(nullptr, u"\\", reinterpret_cast<LPVOID*>(&info), &length));
  EXPECT_FALSE(Query(block, u"\\StringFileInfo", &info, &length));
  // The block and the path are good here; the missing place for the result has to be refused.
  EXPECT_FALSE(Query(block, u"\\", nullptr, &length));

  // One spare byte in front moves a valid block to an odd address, so the alignment is the one
  // thing wrong with it.
  Bytes shifted(block.size() + 1);
  std::copy(block.begin(), block.end(), shifted.begin() + 1);
  EXPECT_FALSE(VerQueryValueW(shifted.data() + 1, u"\\", reinterpret_cast<LPVOID*>(&info), &length))
      << "a block that is not 4-byte aligned";
}

}  // namespace
