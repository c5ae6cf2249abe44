// The bridge's firmware image, as far as the driver reads it.
//
// The image is the device maker's and opaque, except for the fields the driver compares
// with the device before it downloads: the chip id and the USB vendor and product ids the
// image is meant for (u16 little-endian at 518, 520 and 522), and the 8-byte ImageTrailer
// at size - 136, whose bytes 4 to 7 are the image version (byte 7 most significant). The
// whole image, trailer included, is what the device receives; the trailer is also the data
// of the download-begin command.
//
// Images come from the library's resource and from files that clients name, so every
// reader here checks the field against the bytes there are and reports a field that is not
// there instead of reading past the image.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "platform/base/WinTypes.h"

constexpr std::size_t kImageChipIdOffset = 518;
constexpr std::size_t kImageVendorIdOffset = 520;
constexpr std::size_t kImageProductIdOffset = 522;
// Bytes an image needs for its three identification fields.
constexpr std::size_t kImageIdentitySize = kImageProductIdOffset + 2;
constexpr std::size_t kImageTrailerFromEnd = 136;

// The last 136 bytes of an image begin with it; the data of CmdDownloadBegin.
struct ImageTrailer {
  std::array<UCHAR, 4> Opaque;   // the device's; sent with the rest
  std::array<UCHAR, 4> Version;  // byte 3 (trailer byte 7) most significant
};
static_assert(sizeof(ImageTrailer) == 8);
static_assert(offsetof(ImageTrailer, Version) == 4);

struct FirmwareIdentity {
  USHORT ChipId;
  USHORT VendorId;
  USHORT ProductId;
};

// The trailer bytes (at size - 136) of an image of at least 136 bytes.
std::optional<std::span<const UCHAR, sizeof(ImageTrailer)>> TrailerBytes(std::span<const UCHAR> image);
std::optional<ImageTrailer> ReadImageTrailer(std::span<const UCHAR> image);
// The identification fields of an image of at least 524 bytes.
std::optional<FirmwareIdentity> ReadFirmwareIdentity(std::span<const UCHAR> image);

// Compares two firmware versions held as four bytes, byte 3 most significant: as unsigned
// bytes from byte 3 down, the first difference deciding. Negative, 0 or positive.
int CompareFirmwareVersions(std::span<const UCHAR, 4> left, std::span<const UCHAR, 4> right);
