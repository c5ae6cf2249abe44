// Reading the capture reply within its buffer.
#include "adapter/sensor/CaptureReply.h"

#include "common/LittleEndian.h"

namespace capture_reply {

bool SampleSize(std::span<const std::uint8_t, kCaptureBufferSize> reply, ULONG& size) {
  size = ferrowyn::le::Load32(reply, kSampleSizeOffset);
  return size <= kLargestSample;
}

Reading Read(std::span<const std::uint8_t, kCaptureBufferSize> reply) {
  Reading reading;
  // 64-bit arithmetic: no offset the driver reports can wrap the index back into the buffer.
  const std::uint64_t status =
      kSampleOffset + static_cast<std::uint64_t>(ferrowyn::le::Load32(reply, kStandardOffsetField)) + kStatusAfterBlock;
  if (!SampleSize(reply, reading.sampleSize) || status >= kCaptureBufferSize) return reading;
  reading.fits = true;
  reading.status = reply[static_cast<std::size_t>(status)];
  return reading;
}

}  // namespace capture_reply
