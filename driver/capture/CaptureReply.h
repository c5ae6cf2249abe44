// The answers of IOCTL_BIOMETRIC_CAPTURE_DATA, written into the request's output buffer.
//
// A completed capture is a WINBIO_CAPTURE_DATA whose CaptureData holds a WINBIO_BIR of 136
// bytes: the four block descriptors, a WINBIO_BIR_HEADER at BIR offset 32, an ANSI 381
// finger-image header and record at BIR offset 80, and one byte after the standard block
// that carries the device's capture status. The descriptors state sizes of 0 for both
// blocks, as the sensor adapter expects. Refused parameters get the 24-byte error reply,
// a too-small buffer the size reply (PayloadSize only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/winbio/WinBio.h"

namespace capture_reply {

// Offsets inside the BIR (from the start of CaptureData.Data).
constexpr std::size_t kBirHeaderOffset = 32;            // WINBIO_BIR_HEADER, 48 bytes
constexpr std::size_t kBirStandardBlockOffset = 80;     // WINBIO_BDB_ANSI_381_HEADER, 40 bytes
constexpr std::size_t kBirStatusOffset = 136;           // the capture status byte
constexpr std::size_t kBirSize = kBirStatusOffset;      // CaptureData.Size (80 + 56)

// Offsets inside the BIR header and the ANSI 381 header.
constexpr std::size_t kHeaderDataFlags = 4;
constexpr std::size_t kHeaderPurpose = 13;
constexpr std::size_t kHeaderFormatOwner = 40;
constexpr std::size_t kHeaderFormatType = 42;
constexpr std::size_t kAnsiPixelDepth = 34;
constexpr std::size_t kAnsiCompression = 35;
constexpr std::uint8_t kPixelDepth = 8;

// Offsets in the output buffer.
constexpr std::size_t kBirStart = offsetof(WINBIO_CAPTURE_DATA, CaptureData.Data);
constexpr std::size_t kStatusByte = kBirStart + kBirStatusOffset;
constexpr std::size_t kPayloadSize = sizeof(WINBIO_CAPTURE_DATA) + kBirSize;  // 160
// A buffer must hold this much for the full reply (one more than the payload it states).
constexpr std::size_t kFullReplyBuffer = kPayloadSize + 1;
// The error reply: the bare record.
constexpr std::size_t kErrorReplySize = sizeof(WINBIO_CAPTURE_DATA);
// The smallest buffer any answer is written into.
constexpr std::size_t kMinimumBuffer = sizeof(DWORD);

static_assert(kBirStart == 20);
static_assert(kBirStart + offsetof(WINBIO_BIR, StandardDataBlock) == 28);
static_assert(kBirStart + kBirHeaderOffset == 52 && kBirStart + kBirStandardBlockOffset == 100);
static_assert(kBirStart + kBirHeaderOffset + kHeaderDataFlags == 56);
static_assert(kBirStart + kBirHeaderOffset + kHeaderPurpose == 65);
static_assert(kBirStart + kBirHeaderOffset + kHeaderFormatOwner == 92);
static_assert(kBirStart + kBirStandardBlockOffset + kAnsiPixelDepth == 134);
static_assert(kStatusByte == 156 && kPayloadSize == 160 && kFullReplyBuffer == 161 && kErrorReplySize == 24);

// Zeroes the whole buffer and writes the completed-capture reply except the status byte.
// The buffer holds at least kFullReplyBuffer bytes.
void WriteCaptureReply(std::span<std::uint8_t> output, std::uint8_t purpose, std::uint8_t flags);
// Bytes 0 to 23: PayloadSize 24, WinBioHresult = result, the rest 0.
void WriteErrorReply(std::span<std::uint8_t> output, HRESULT result);
// Bytes 0 to 3: the PayloadSize a full reply needs a buffer of.
void WriteSizeReply(std::span<std::uint8_t> output);

}  // namespace capture_reply
