// Making bridge firmware images: the layout the driver and the bridge read, around filler.
//
// A real image is the device maker's; the project makes its own at build time (and tests
// make crafted ones) with the fields that matter in their places, little-endian:
//   518  u16  chip id
//   520  u16  USB vendor id the image is for
//   522  u16  USB product id the image is for
//   size - 136, 8 bytes: the trailer. Bytes 0..3 a CRC-32 of the bytes before the trailer
//        (the device's business, kept so the filler is not all there is), bytes 4..7 the
//        image version, byte 7 most significant.
// Everything else is deterministic filler, so the same arguments always give the same image.
// This file is written apart from the driver's reading of the layout, so a test that
// builds an image here checks the driver's offsets rather than restating them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ferrowyn::tools {

inline constexpr std::size_t kImageChipIdOffset = 518;
inline constexpr std::size_t kImageVendorIdOffset = 520;
inline constexpr std::size_t kImageProductIdOffset = 522;
inline constexpr std::size_t kImageTrailerFromEnd = 136;
inline constexpr std::size_t kImageTrailerSize = 8;
// The smallest image that holds every field apart from the trailer.
inline constexpr std::size_t kImageMinimumSize = kImageProductIdOffset + 2 + kImageTrailerFromEnd;
// The size of the image the driver carries.
inline constexpr std::size_t kImageDefaultSize = 143344;

struct ImageRecipe {
  std::size_t size = kImageDefaultSize;
  std::uint16_t chipId = 0;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  // Trailer bytes 4..7: byte 0 least significant, as the device's version block reads.
  std::array<std::uint8_t, 4> version{};
  std::uint32_t seed = 0x5EED1DA7;  // of the filler
};

// A version as written "a.b.c.d", most significant first, in trailer order (d first).
constexpr std::array<std::uint8_t, 4> VersionBytes(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {d, c, b, a};
}

inline std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The image; empty when the size cannot hold the fields and the trailer apart.
inline std::vector<std::uint8_t> BuildFirmwareImage(const ImageRecipe& recipe) {
  if (recipe.size < kImageMinimumSize) return {};
  std::vector<std::uint8_t> image(recipe.size);
  std::uint32_t state = recipe.seed != 0 ? recipe.seed : 1;
  for (std::uint8_t& byte : image) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  const auto put16 = [&image](std::size_t at, std::uint16_t value) {
    image[at] = static_cast<std::uint8_t>(value);
    image[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  put16(kImageChipIdOffset, recipe.chipId);
  put16(kImageVendorIdOffset, recipe.vendorId);
  put16(kImageProductIdOffset, recipe.productId);
  const std::size_t trailer = recipe.size - kImageTrailerFromEnd;
  const std::uint32_t crc = Crc32(image.data(), trailer);
  for (std::size_t i = 0; i < 4; ++i) {
    image[trailer + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    image[trailer + 4 + i] = recipe.version[i];
  }
  return image;
}

}  // namespace ferrowyn::tools
