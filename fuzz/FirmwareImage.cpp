// Fuzz target: arbitrary bytes as a firmware image (from the library's resource or a file a
// client names) through the readers the image check uses: the trailer, the identification
// fields and the version comparison. Each result is checked against the bytes themselves.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "driver/firmware/FirmwareImage.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::uint16_t At16(std::span<const UCHAR> image, std::size_t offset) {
  return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const UCHAR> image(bytes, size);

  const auto trailerBytes = TrailerBytes(image);
  const auto trailer = ReadImageTrailer(image);
  Require(trailerBytes.has_value() == (size >= kImageTrailerFromEnd));
  Require(trailer.has_value() == trailerBytes.has_value());
  if (trailer) {
    const std::size_t at = size - kImageTrailerFromEnd;
    Require(trailerBytes->data() == image.data() + at);
    for (std::size_t i = 0; i < 4; ++i) {
      Require(trailer->Opaque[i] == image[at + i]);
      Require(trailer->Version[i] == image[at + 4 + i]);
    }
  }

  const auto identity = ReadFirmwareIdentity(image);
  Require(identity.has_value() == (size >= kImageIdentitySize));
  if (identity) {
    Require(identity->ChipId == At16(image, kImageChipIdOffset));
    Require(identity->VendorId == At16(image, kImageVendorIdOffset));
    Require(identity->ProductId == At16(image, kImageProductIdOffset));
  }

  // The device's version is taken from the image's first bytes, so both sides vary.
  if (trailer && size >= 4) {
    const std::span<const UCHAR, 4> device = image.first<4>();
    const int forward = CompareFirmwareVersions(trailer->Version, device);
    const int backward = CompareFirmwareVersions(device, trailer->Version);
    Require((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0));
    Require(CompareFirmwareVersions(trailer->Version, trailer->Version) == 0);
  }
  return 0;
}
