// The driver-on-bridge fixture and the client side of its requests.
#include "tests/firmware/DriverOnBridge.h"

#include "driver/firmware/EmbeddedImage.h"
#include "platform/trace/Trace.h"
#include "platform/win32/PathMap.h"
#include "tests/support/PluggedDevice.h"

namespace firmware_test {

ferrowyn::tools::ImageRecipe BridgeImageRecipe(const ferrowyn::sim::BridgeState& state) {
  ferrowyn::tools::ImageRecipe recipe;
  recipe.chipId = state.chipId;
  recipe.vendorId = state.vendorId;
  recipe.productId = state.productId;
  // Lowest byte first, as in the trailer: 0x02040007 gives 07, 00, 04, 02.
  for (std::size_t i = 0; i < 4; ++i) recipe.version[i] = static_cast<std::uint8_t>(state.firmwareVersion >> (8 * i));
  return recipe;
}

ImageResource::ImageResource(std::vector<std::uint8_t> image)
    : module_(u"FerrowynDriver.dll",
              {ferrowyn::win32::Resource{ferrowyn::win32::ResourceType(ferrowyn::driver::kFirmwareResourceType),
                                         ferrowyn::driver::kFirmwareResourceId, std::move(image)}}) {}

// The order matters: the file root comes first so that the driver's files land in it, and
// Configure runs before the bridge copies its settings. Log and traces are cleared last, so a test
// sees only what it causes itself.
void DriverOnBridge::SetUp() {
  ASSERT_NO_FATAL_FAILURE(fileRoot_.Make("ferrowyn-firmware"));

  ferrowyn::sim::BridgeConfig config;
  Configure(config);
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(config);
  // An ASSERT inside a helper leaves only that helper; the wrapper ends SetUp too, before the null
  // device is used.
  ASSERT_NO_FATAL_FAILURE(BringUpDriver(ferrowyn::testing::PluggedDevice(Plug(bridge_), config.state)));
  ASSERT_NE(device_->Link, nullptr);
  ASSERT_NE(device_->Channel, nullptr);
  if (holdD0_) ASSERT_NO_FATAL_FAILURE(HoldD0());
  bringUpCommands_ = bridge_->CommandSequence();
  bridge_->ClearLog();
  ferrowyn::trace::ClearCaptured();
}

// The driver goes first, while its files still map to the temporary root; only then is that root
// given up.
void DriverOnBridge::TearDown() {
  RemoveDriver();
  ExpectCleanEnd();
  fileRoot_.Restore();
}

std::filesystem::path DriverOnBridge::Mapped(const std::string& windowsPath) const {
  return ferrowyn::win32::MapPath(windowsPath);
}

}  // namespace firmware_test
