// The version block: MakeVersionResource builds one, VerQueryValueW finds its fixed part.
//
// The layout is in Module.h. The reader takes the block's stated length as its extent and
// checks every field against it before reading the field, so a truncated or malformed
// block fails without a read past its end.
#include <bit>
#include <span>

#include "platform/base/Utf16.h"
#include "platform/win32/Module.h"
#include "platform/win32/Win32.h"

namespace {

// Writes a version block into a byte vector at fixed offsets and, in the other direction,
// validates such a block and hands out a pointer to the VS_FIXEDFILEINFO inside it. Both
// directions share the key and offsets below and the byte helpers, so a layout change must suit
// the writer and the reader together.
constexpr std::u16string_view kVersionKey = u"VS_VERSION_INFO";
constexpr std::size_t kKeyOffset = 6;
// Counts the terminating NUL: 15 characters and the NUL make 32 bytes, so the key ends at offset
// 38 and the aligned fixed part can start no earlier than 40.
constexpr std::size_t kKeyBytes = (kVersionKey.size() + 1) * 2;
static_assert(kKeyOffset + kKeyBytes <= ferrowyn::win32::kVersionInfoFixedOffset);
// VerQueryValueW tests only the alignment of the block's own address; this makes the fixed part
// inside it aligned too.
static_assert(ferrowyn::win32::kVersionInfoFixedOffset % 4 == 0);
// VerQueryValueW hands out the little-endian bytes of the block as a VS_FIXEDFILEINFO.
static_assert(std::endian::native == std::endian::little);

// Stores the low byte first, so 0x1234 becomes 34 12. The index is not checked here: at + 1 must
// lie inside the span.
void PutU16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value) {
  PutU16(out, at, static_cast<std::uint16_t>(value));
  PutU16(out, at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t GetU16(std::span<const std::uint8_t> in, std::size_t at) {
  return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}

std::uint32_t GetU32(std::span<const std::uint8_t> in, std::size_t at) {
  // The upper half is widened before the shift, because a 16-bit value would promote to signed int
  // and could shift into its sign bit.
  return GetU16(in, at) | (static_cast<std::uint32_t>(GetU16(in, at + 2)) << 16);
}

}  // namespace

namespace ferrowyn::win32 {

std::vector<std::uint8_t> MakeVersionResource(WORD major, WORD minor, WORD build, WORD revision) {
  std::vector<std::uint8_t> block(kVersionBlockSize, 0);
  const std::span<std::uint8_t> out(block);
  PutU16(out, 0, static_cast<std::uint16_t>(kVersionBlockSize));
  PutU16(out, 2, static_cast<std::uint16_t>(sizeof(VS_FIXEDFILEINFO)));
  PutU16(out, 4, 0);
  // The key's NUL is not written; the zero fill of the vector supplies it, and the reader insists
  // on it.
  for (std::size_t i = 0; i < kVersionKey.size(); ++i) PutU16(out, kKeyOffset + 2 * i, kVersionKey[i]);
  const std::uint32_t versionMs = (static_cast<std::uint32_t>(major) << 16) | minor;
  const std::uint32_t versionLs = (static_cast<std::uint32_t>(build) << 16) | revision;
  const std::size_t fixed = kVersionInfoFixedOffset;
  PutU32(out, fixed + offsetof(VS_FIXEDFILEINFO, dwSignature), VS_FFI_SIGNATURE);
  PutU32(out, fixed + offsetof(VS_FIXEDFILEINFO, dwStrucVersion), VS_FFI_STRUCVERSION);
  PutU32(out, fixed + offsetof(VS_FIXEDFILEINFO, dwFileVersionMS), versionMs);
  PutU32(out, fixed + offsetof(VS_FIXEDFILEINFO, dwFileVersionLS), versionLs);
  PutU32(out, fixed + offsetof(VS_FIXEDFILEINFO, dwProductVersionMS), versionMs);
  PutU32(out, fixed + offsetof(VS_FIXEDFILEINFO, dwProductVersionLS), versionLs);
  PutU32(out, fixed + offsetof(VS_FIXEDFILEINFO, dwFileFlagsMask), 0x3F);
  return block;
}

}  // namespace ferrowyn::win32

// On success *buffer points into the caller's block, so it is valid only as long as that block and
// is not freed separately. On failure *buffer and *length keep their old values.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  using ferrowyn::win32::kVersionBlockSize;
  using ferrowyn::win32::kVersionInfoFixedOffset;
  if (!block || !subBlock || !buffer || !length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ferrowyn::text::WideEquals(subBlock, u"\\")) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  if (reinterpret_cast<std::uintptr_t>(block) % alignof(VS_FIXEDFILEINFO) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  // This read comes before any length is known, so the caller must supply at least two readable
  // bytes, and then as many as they state.
  const std::size_t stated = GetU16(std::span<const std::uint8_t>(bytes, 2), 0);
  if (stated < kVersionBlockSize) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const std::span<const std::uint8_t> in(bytes, stated);
  bool valid = GetU16(in, 2) == sizeof(VS_FIXEDFILEINFO) && GetU16(in, 4) == 0;
  // The bound is inclusive so that the NUL is compared as well; a longer key that merely starts
  // with the expected text fails.
  for (std::size_t i = 0; valid && i <= kVersionKey.size(); ++i) {
    const char16_t expected = i < kVersionKey.size() ? kVersionKey[i] : u'\0';
    valid = GetU16(in, kKeyOffset + 2 * i) == expected;
  }
  valid = valid && GetU32(in, kVersionInfoFixedOffset) == VS_FFI_SIGNATURE;
  if (!valid) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  *buffer = const_cast<std::uint8_t*>(bytes + kVersionInfoFixedOffset);
  *length = static_cast<UINT>(sizeof(VS_FIXEDFILEINFO));
  return TRUE;
}
