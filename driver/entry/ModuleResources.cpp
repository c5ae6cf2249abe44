// The driver library's resources, registered under its Windows file name while the
// library is loaded: its version resource (RT_VERSION, id 1), stating the project version,
// and the firmware image it carries for the bridge (type "BINARY", id 110).
//
// Linux libraries have no resource section, so a static object registers the table when
// the library is loaded and takes it away when it is unloaded. The image's bytes come from
// a source the build generates (driver/firmware/EmbeddedImage.h); they are constant data,
// so they are in place before any static object runs.
#include "driver/entry/FileVersion.h"
#include "driver/firmware/EmbeddedImage.h"
#include "platform/win32/Module.h"

namespace {

using ferrowyn::win32::MakeVersionResource;
using ferrowyn::win32::Resource;
using ferrowyn::win32::ResourceType;

std::vector<ferrowyn::win32::Resource> DriverResources() {
  const std::span<const std::uint8_t> image = ferrowyn::driver::EmbeddedFirmwareImage();
  std::vector<Resource> resources;
  resources.push_back(Resource{ResourceType(RT_VERSION_ID), 1,
                               MakeVersionResource(FERROWYN_VERSION_MAJOR, FERROWYN_VERSION_MINOR,
                                                   FERROWYN_VERSION_PATCH, FERROWYN_VERSION_TWEAK)});
  resources.push_back(Resource{ResourceType(ferrowyn::driver::kFirmwareResourceType),
                               ferrowyn::driver::kFirmwareResourceId,
                               std::vector<std::uint8_t>(image.begin(), image.end())});
  return resources;
}

const ferrowyn::win32::ScopedModule driverModule(ferrowyn::driver::kDriverModuleName, DriverResources());

}  // namespace
