// The image layout as the driver reads it: fields within the image's bounds, the version
// comparison, and the image the build embeds.
#include <gtest/gtest.h>

#include <vector>

#include "driver/firmware/EmbeddedImage.h"
#include "driver/firmware/FirmwareImage.h"
#include "driver/firmware/ImageBuffer.h"
#include "host/tools/FirmwareImageBuilder.h"
#include "platform/win32/Module.h"
#include "sim/BridgeState.h"

namespace {

using Version = std::array<UCHAR, 4>;

struct SizeCase {
  std::size_t size;
  bool trailer;
  bool identity;
};

class FieldsWithinBounds : public testing::TestWithParam<SizeCase> {};

// Each image is exactly as long as its size, so ASan sees any read past it.
TEST_P(FieldsWithinBounds, AreReadOnlyWhereTheImageHoldsThem) {
  const SizeCase c = GetParam();
  std::vector<UCHAR> image(c.size);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<UCHAR>(i);
  const std::span<const UCHAR> view(image.data(), image.size());
  const auto trailer = ReadImageTrailer(view);
  EXPECT_EQ(trailer.has_value(), c.trailer);
  if (trailer) {
    const std::size_t at = c.size - 136;
    EXPECT_EQ(trailer->Opaque[0], static_cast<UCHAR>(at));
    EXPECT_EQ(trailer->Version[3], static_cast<UCHAR>(at + 7));
  }
  EXPECT_EQ(ReadFirmwareIdentity(view).has_value(), c.identity);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FieldsWithinBounds,
                         testing::Values(SizeCase{0, false, false}, SizeCase{135, false, false},
                                         SizeCase{136, true, false}, SizeCase{523, true, false},
                                         SizeCase{524, true, true}, SizeCase{143344, true, true}));

struct VersionCase {
  Version image;
  Version device;
  int sign;
};

class VersionOrder : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionOrder, ByteThreeDecidesFirst) {
  const VersionCase c = GetParam();
  const int result = CompareFirmwareVersions(c.image, c.device);
  EXPECT_EQ((result > 0) - (result < 0), c.sign);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionOrder,
    testing::Values(VersionCase{{0x07, 0x00, 0x04, 0x02}, {0x07, 0x00, 0x04, 0x02}, 0},    // equal
                    VersionCase{{0x07, 0x00, 0x04, 0x02}, {0x08, 0x00, 0x04, 0x02}, -1},   // device newer at byte 0
                    VersionCase{{0x07, 0x00, 0x04, 0x02}, {0xFF, 0xFF, 0x03, 0x02}, 1},    // image wins at byte 2
                    VersionCase{{0xFF, 0xFF, 0xFF, 0x02}, {0x00, 0x00, 0x00, 0x03}, -1},   // byte 3 first
                    VersionCase{{0x00, 0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF, 0x7F}, 1}));  // unsigned bytes

TEST(FirmwareImage, FieldsSitWhereTheMakerPutsThem) {
  ferrowyn::tools::ImageRecipe recipe;
  recipe.size = 4096;
  recipe.chipId = 0xC1C2;
  recipe.vendorId = 0xA1A2;
  recipe.productId = 0xB1B2;
  recipe.version = ferrowyn::tools::VersionBytes(4, 3, 2, 1);
  const std::vector<std::uint8_t> image = ferrowyn::tools::BuildFirmwareImage(recipe);
  ASSERT_EQ(image.size(), 4096u);
  const auto identity = ReadFirmwareIdentity(image);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->ChipId, 0xC1C2);
  EXPECT_EQ(identity->VendorId, 0xA1A2);
  EXPECT_EQ(identity->ProductId, 0xB1B2);
  const auto trailer = ReadImageTrailer(image);
  ASSERT_TRUE(trailer);
  EXPECT_EQ(trailer->Version, (Version{1, 2, 3, 4}));
  EXPECT_EQ(image[518], 0xC2);
  EXPECT_EQ(image[4096 - 136 + 7], 4);
}

// The build's image is made for the simulated bridge as it comes: same chip, same USB ids
// and the bridge's own firmware version, so a default bridge is already current.
TEST(EmbeddedImage, IsForTheSimulatedBridgeAndRegisteredAsTheLibrarysResource) {
  const std::span<const std::uint8_t> embedded = ferrowyn::driver::EmbeddedFirmwareImage();
  ASSERT_EQ(embedded.size(), 143344u);
  const ferrowyn::sim::BridgeState bridge;
  const auto identity = ReadFirmwareIdentity(embedded);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->ChipId, bridge.chipId);
  EXPECT_EQ(identity->VendorId, bridge.vendorId);
  EXPECT_EQ(identity->ProductId, bridge.productId);
  const auto trailer = ReadImageTrailer(embedded);
  ASSERT_TRUE(trailer);
  const Version deviceVersion = {
      static_cast<UCHAR>(bridge.firmwareVersion), static_cast<UCHAR>(bridge.firmwareVersion >> 8),
      static_cast<UCHAR>(bridge.firmwareVersion >> 16), static_cast<UCHAR>(bridge.firmwareVersion >> 24)};
  EXPECT_EQ(trailer->Version, deviceVersion);

  ImageBuffer loaded;
  ASSERT_TRUE(LoadBinaryResource(loaded, ferrowyn::driver::kFirmwareResourceId));
  ASSERT_EQ(loaded.Length, embedded.size());
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), loaded.Bytes.get()));

  // The version resource is registered with it.
  const HMODULE module = GetModuleHandleW(u"FerrowynDriver.dll");
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION), nullptr);
}

}  // namespace
