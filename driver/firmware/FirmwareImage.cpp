// Reading the firmware image's fields within its bounds (see FirmwareImage.h).
#include "driver/firmware/FirmwareImage.h"

#include <algorithm>

#include "common/LittleEndian.h"

// Turns raw image bytes into a trailer, an identity and a version order, testing the size before
// any field is read. ReadImageTrailer takes its bounds from TrailerBytes; in an image of exactly
// 136 bytes the trailer starts at offset 0.
std::optional<std::span<const UCHAR, sizeof(ImageTrailer)>> TrailerBytes(std::span<const UCHAR> image) {
  if (image.size() < kImageTrailerFromEnd) return std::nullopt;
  return image.subspan(image.size() - kImageTrailerFromEnd).first<sizeof(ImageTrailer)>();
}

std::optional<ImageTrailer> ReadImageTrailer(std::span<const UCHAR> image) {
  const auto bytes = TrailerBytes(image);
  if (!bytes) return std::nullopt;
  ImageTrailer trailer{};
  std::copy_n(bytes->begin(), 4, trailer.Opaque.begin());
  std::copy_n(bytes->begin() + 4, 4, trailer.Version.begin());
  return trailer;
}

std::optional<FirmwareIdentity> ReadFirmwareIdentity(std::span<const UCHAR> image) {
  if (image.size() < kImageIdentitySize) return std::nullopt;
  return FirmwareIdentity{ferrowyn::le::Load16(image, kImageChipIdOffset),
                          ferrowyn::le::Load16(image, kImageVendorIdOffset),
                          ferrowyn::le::Load16(image, kImageProductIdOffset)};
}

int CompareFirmwareVersions(std::span<const UCHAR, 4> left, std::span<const UCHAR, 4> right) {
  // The index is compared before it is decremented, so the body sees 3, 2, 1, 0. {9, 0, 0, 1} is
  // below {0, 0, 0, 2}, as byte 3 decides.
  for (std::size_t i = 4; i-- > 0;)
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  return 0;
}
