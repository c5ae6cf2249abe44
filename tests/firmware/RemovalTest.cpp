// A device pulled from the bus during a firmware download: the download fails, no status
// poll follows, the device keeps no image, and the framework's surprise removal takes the
// device away.
#include <gtest/gtest.h>

#include <fstream>

#include "common/MocIoctl.h"
#include "platform/winbio/WinBio.h"
#include "tests/firmware/DriverOnBridge.h"

namespace firmware_test {
namespace {

using PulledDevice = DriverOnBridge;

TEST_F(PulledDevice, DuringAFirmwareDownloadTheDownloadFailsAndTheDeviceIsRemoved) {
  ferrowyn::tools::ImageRecipe recipe = BridgeImageRecipe();
  recipe.version = ferrowyn::tools::VersionBytes(2, 9, 0, 0);
  const std::vector<std::uint8_t> image = ferrowyn::tools::BuildFirmwareImage(recipe);
  const std::filesystem::path file = Mapped("C:/fw.bin");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                              static_cast<std::streamsize>(image.size()));
  ASSERT_TRUE(bridge_->Inject(ferrowyn::sim::Fault::Removal().AtCommand(0x86, 0x03, 3)));
  const std::string path = "C:/fw.bin";
  std::vector<std::uint8_t> input(path.begin(), path.end());
  input.push_back(0);

  EXPECT_FALSE(NT_SUCCESS(Send(IOCTL_MOC_UPDATE_FIRMWARE_FILE, input).status));
  // The removal runs on the framework's own thread: the device object may be gone already.
  EXPECT_EQ(CountOf("86/03"), 2u);  // the third chunk's block found no device
  EXPECT_EQ(CountOf("46/07"), 0u);
  ASSERT_TRUE(WaitForSurpriseRemoval());
  EXPECT_FALSE(ferrowyn::wdf::InterfaceEnabled(host_.Device(), GUID_DEVINTERFACE_BIOMETRIC_READER));
  EXPECT_FALSE(bridge_->State().stagedFirmwareVersion);
}

}  // namespace
}  // namespace firmware_test
