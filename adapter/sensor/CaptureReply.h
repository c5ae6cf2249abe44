// The driver's capture reply (WINBIO_CAPTURE_DATA with its BIR) as the sensor adapter reads
// it. The reply is outside input: the sample size and the standard block's offset are
// checked against the 161-byte buffer before either is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "adapter/sensor/SensorContext.h"
#include "platform/winbio/WinBioAdapter.h"

namespace capture_reply {

inline constexpr std::size_t kSampleSizeOffset = offsetof(WINBIO_CAPTURE_DATA, CaptureData.Size);  // 16
inline constexpr std::size_t kSampleOffset = offsetof(WINBIO_CAPTURE_DATA, CaptureData.Data);      // 20
inline constexpr std::size_t kStandardOffsetField =
    kSampleOffset + offsetof(WINBIO_BIR, StandardDataBlock) + offsetof(WINBIO_BIR_DATA, Offset);  // 32
// The capture status byte follows the ANSI-381 header and record header of the standard block.
inline constexpr std::size_t kStatusAfterBlock = sizeof(WINBIO_BDB_ANSI_381_HEADER) + 16;  // 56
inline constexpr std::size_t kLargestSample = kCaptureBufferSize - kSampleOffset;            // 141
static_assert(kSampleSizeOffset == 16 && kSampleOffset == 20 && kStandardOffsetField == 32 && kStatusAfterBlock == 56);
static_assert(kLargestSample == 141);

// What a collected reply says, once checked.
struct Reading {
  bool fits = false;  // the sample and the status byte lie inside the buffer
  ULONG sampleSize = 0;
  UCHAR status = kNoCaptureStatus;
};

Reading Read(std::span<const std::uint8_t, kCaptureBufferSize> reply);
// The sample size, when it fits the buffer.
bool SampleSize(std::span<const std::uint8_t, kCaptureBufferSize> reply, ULONG& size);

}  // namespace capture_reply
