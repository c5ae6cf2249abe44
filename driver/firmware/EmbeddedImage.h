// The firmware image the driver library carries, as the build made it.
//
// Its bytes live in a source file that the build generates from the image
// (cmake/FerrowynFirmwareImage.cmake); the library registers them as its resource
// "BINARY" 110 (driver/entry/ModuleResources.cpp), which is how the driver reads them.
#pragma once

#include <cstdint>
#include <span>

namespace ferrowyn::driver {

// The resource id and type of the embedded image.
inline constexpr std::uint16_t kFirmwareResourceId = 110;
inline constexpr char16_t kFirmwareResourceType[] = u"BINARY";

// The bytes of the embedded image; constant for the life of the process.
std::span<const std::uint8_t> EmbeddedFirmwareImage();

}  // namespace ferrowyn::driver
