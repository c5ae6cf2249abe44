// ferrowyn-firmware-image: makes a bridge firmware image, and turns an image file into the
// source file that the driver library embeds as its firmware resource.
//
//   ferrowyn-firmware-image image OUT [--size N] [--chip ID] [--vid ID] [--pid ID]
//                                     [--version A.B.C.D] [--seed N]
//   ferrowyn-firmware-image embed IN OUT.cpp
//
// The identifiers default to those of the simulated bridge as it comes (its chip id, USB
// vendor and product ids and firmware version), so the image the build embeds is meant for
// that bridge and no newer than it. Numbers take a 0x prefix for hexadecimal.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "host/tools/FirmwareImageBuilder.h"
#include "sim/BridgeState.h"

namespace {

using ferrowyn::tools::ImageRecipe;

constexpr std::size_t kMaxImageSize = 16u << 20;

int Usage() {
  std::fputs(
      "usage: ferrowyn-firmware-image image OUT [--size N] [--chip ID] [--vid ID] [--pid ID]\n"
      "                                         [--version A.B.C.D] [--seed N]\n"
      "       ferrowyn-firmware-image embed IN OUT.cpp\n",
      stderr);
  return 2;
}

bool ParseNumber(std::string_view text, std::uint64_t maximum, std::uint64_t& value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && value <= maximum;
}

// "A.B.C.D", most significant first.
bool ParseVersion(std::string_view text, std::array<std::uint8_t, 4>& version) {
  std::array<std::uint8_t, 4> parts{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t dot = i < 3 ? text.find('.') : text.size();
    std::uint64_t part = 0;
    if (dot == std::string_view::npos || !ParseNumber(text.substr(0, dot), 0xFF, part)) return false;
    parts[i] = static_cast<std::uint8_t>(part);
    text = i < 3 ? text.substr(dot + 1) : std::string_view();
  }
  version = ferrowyn::tools::VersionBytes(parts[0], parts[1], parts[2], parts[3]);
  return true;
}

ImageRecipe SimulatedBridgeImage() {
  const ferrowyn::sim::BridgeState bridge;
  ImageRecipe recipe;
  recipe.chipId = bridge.chipId;
  recipe.vendorId = bridge.vendorId;
  recipe.productId = bridge.productId;
  for (std::size_t i = 0; i < 4; ++i) recipe.version[i] = static_cast<std::uint8_t>(bridge.firmwareVersion >> (8 * i));
  return recipe;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "ferrowyn-firmware-image: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

int MakeImage(int argc, char** argv) {
  if (argc < 3) return Usage();
  ImageRecipe recipe = SimulatedBridgeImage();
  for (int i = 3; i < argc; i += 2) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string_view value = argv[i + 1];
    std::uint64_t number = 0;
    bool good = true;
    if (option == "--size") {
      good = ParseNumber(value, kMaxImageSize, number);
      recipe.size = static_cast<std::size_t>(number);
    } else if (option == "--chip" || option == "--vid" || option == "--pid") {
      good = ParseNumber(value, 0xFFFF, number);
      std::uint16_t& field = option == "--chip"  ? recipe.chipId
                             : option == "--vid" ? recipe.vendorId
                                                 : recipe.productId;
      field = static_cast<std::uint16_t>(number);
    } else if (option == "--version") {
      good = ParseVersion(value, recipe.version);
    } else if (option == "--seed") {
      good = ParseNumber(value, 0xFFFFFFFF, number);
      recipe.seed = static_cast<std::uint32_t>(number);
    } else {
      return Usage();
    }
    if (!good) {
      std::fprintf(stderr, "ferrowyn-firmware-image: bad value for %s: %s\n", argv[i], argv[i + 1]);
      return 2;
    }
  }
  const std::vector<std::uint8_t> image = ferrowyn::tools::BuildFirmwareImage(recipe);
  if (image.empty()) {
    std::fprintf(stderr, "ferrowyn-firmware-image: an image needs at least %zu bytes\n",
                 ferrowyn::tools::kImageMinimumSize);
    return 2;
  }
  return WriteFile(argv[2], image) ? 0 : 1;
}

int Embed(int argc, char** argv) {
  if (argc != 4) return Usage();
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ferrowyn-firmware-image: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (image.size() > kMaxImageSize) {
    std::fprintf(stderr, "ferrowyn-firmware-image: %s is larger than %zu bytes\n", argv[2], kMaxImageSize);
    return 1;
  }
  std::string text =
      "// Generated by ferrowyn-firmware-image from the build's firmware image; do not edit.\n"
      "#include \"driver/firmware/EmbeddedImage.h\"\n\n"
      "namespace ferrowyn::driver {\n";
  if (image.empty()) {
    text += "std::span<const std::uint8_t> EmbeddedFirmwareImage() { return {}; }\n";
  } else {
    text += "namespace {\nconstexpr std::uint8_t kImage[" + std::to_string(image.size()) + "] = {\n";
    char hex[8];
    for (std::size_t i = 0; i < image.size(); ++i) {
      std::snprintf(hex, sizeof hex, "0x%02x,", image[i]);
      text += hex;
      text += (i % 16 == 15 || i + 1 == image.size()) ? "\n" : "";
    }
    text += "};\n}  // namespace\n\nstd::span<const std::uint8_t> EmbeddedFirmwareImage() { return kImage; }\n";
  }
  text += "}  // namespace ferrowyn::driver\n";
  return WriteFile(argv[3], std::vector<std::uint8_t>(text.begin(), text.end())) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view command = argv[1];
  if (command == "image") return MakeImage(argc, argv);
  if (command == "embed") return Embed(argc, argv);
  return Usage();
}
