// Writing the answers of IOCTL_BIOMETRIC_CAPTURE_DATA field by field (little-endian).
#include "driver/capture/CaptureReply.h"

#include <algorithm>

#include "common/LittleEndian.h"

namespace capture_reply {

using ferrowyn::le::Store16;
using ferrowyn::le::Store32;

// The size is not checked here: PollCapture turns away outputs under 161 bytes before it calls.
void WriteCaptureReply(std::span<std::uint8_t> output, std::uint8_t purpose, std::uint8_t flags) {
  // PollCapture completes with the whole buffer's length, so bytes not written below must not keep
  // old contents.
  std::fill(output.begin(), output.end(), 0);
  Store32(output, offsetof(WINBIO_CAPTURE_DATA, PayloadSize), kPayloadSize);
  Store32(output, offsetof(WINBIO_CAPTURE_DATA, WinBioHresult), static_cast<std::uint32_t>(S_OK));
  Store32(output, offsetof(WINBIO_CAPTURE_DATA, SensorStatus), WINBIO_SENSOR_ACCEPT);
  Store32(output, offsetof(WINBIO_CAPTURE_DATA, RejectDetail), 0);
  Store32(output, offsetof(WINBIO_CAPTURE_DATA, CaptureData.Size), kBirSize);

  const std::span<std::uint8_t> bir = output.subspan(kBirStart);
  Store32(bir, offsetof(WINBIO_BIR, HeaderBlock) + offsetof(WINBIO_BIR_DATA, Size), 0);
  Store32(bir, offsetof(WINBIO_BIR, HeaderBlock) + offsetof(WINBIO_BIR_DATA, Offset), kBirHeaderOffset);
  Store32(bir, offsetof(WINBIO_BIR, StandardDataBlock) + offsetof(WINBIO_BIR_DATA, Size), 0);
  Store32(bir, offsetof(WINBIO_BIR, StandardDataBlock) + offsetof(WINBIO_BIR_DATA, Offset), kBirStandardBlockOffset);

  // Offsets now count from the BIR header, at output byte 20 + 32 = 52, so the purpose at 13 lands
  // in byte 65.
  const std::span<std::uint8_t> header = bir.subspan(kBirHeaderOffset);
  header[kHeaderDataFlags] = flags;
  header[kHeaderPurpose] = purpose;
  Store16(header, kHeaderFormatOwner, WINBIO_ANSI_381_FORMAT_OWNER);
  Store16(header, kHeaderFormatType, WINBIO_ANSI_381_FORMAT_TYPE);

  const std::span<std::uint8_t> ansi = bir.subspan(kBirStandardBlockOffset);
  ansi[kAnsiPixelDepth] = kPixelDepth;
  ansi[kAnsiCompression] = 0;
}

void WriteErrorReply(std::span<std::uint8_t> output, HRESULT result) {
  // Clears 24 bytes without a size check; the caller must supply at least that many.
  std::fill_n(output.begin(), kErrorReplySize, 0);
  Store32(output, offsetof(WINBIO_CAPTURE_DATA, PayloadSize), kErrorReplySize);
  Store32(output, offsetof(WINBIO_CAPTURE_DATA, WinBioHresult), static_cast<std::uint32_t>(result));
}

void WriteSizeReply(std::span<std::uint8_t> output) {
  // States 161, the buffer size needed, while a full reply states its payload of 160. Bytes after
  // the first four keep their contents, so a buffer too small for the error reply can still take
  // this one.
  Store32(output, offsetof(WINBIO_CAPTURE_DATA, PayloadSize), kFullReplyBuffer);
}

}  // namespace capture_reply
