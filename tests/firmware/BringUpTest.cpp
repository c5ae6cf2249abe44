// The firmware check at bring-up: a bridge that runs the firmware the driver carries is
// left alone; an older one is updated from the embedded image, restarted into it with the
// post-update command, and the staging folder is gone afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/firmware/EmbeddedImage.h"
#include "driver/firmware/FirmwareImage.h"
#include "driver/firmware/StagingFiles.h"
#include "driver/states/DevStates.h"
#include "tests/firmware/DriverOnBridge.h"

namespace firmware_test {
namespace {

// Checks the firmware decision at bring-up by counting commands in the log that the DriverOnBridge
// fixture records. Three bridges are compared: one with current firmware, one with an older
// version and one with another chip. The log shows whether an update ran, and the bridge's state
// shows which version it ended with.
std::size_t Count(const std::vector<std::string>& commands, const std::string& name) {
  return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), name));
}

// Packs the trailer's four version bytes with byte 0 lowest, the layout of the bridge's
// firmwareVersion: 07 00 03 02 becomes 0x02030007. An image without a readable trailer gives 0.
std::uint32_t EmbeddedVersion() {
  const auto trailer = ReadImageTrailer(ferrowyn::driver::EmbeddedFirmwareImage());
  if (!trailer) return 0;
  return static_cast<std::uint32_t>(trailer->Version[0]) | static_cast<std::uint32_t>(trailer->Version[1]) << 8 |
         static_cast<std::uint32_t>(trailer->Version[2]) << 16 | static_cast<std::uint32_t>(trailer->Version[3]) << 24;
}

using CurrentBridge = DriverOnBridge;

TEST_F(CurrentBridge, KeepsItsFirmware) {
  // Stops the test if the log lacks the start-up command, since the zero counts below would also
  // hold for an empty log.
  ASSERT_EQ(Count(bringUpCommands_, "05/13"), 1u) << "bring-up sends the start-up command";
  EXPECT_EQ(Count(bringUpCommands_, "86/01"), 0u);
  EXPECT_EQ(Count(bringUpCommands_, "06/06"), 0u);
  EXPECT_EQ(bridge_->State().firmwareVersion, EmbeddedVersion());
  EXPECT_EQ(device_->CurrentStateId, kStateD0Idle);
  EXPECT_EQ(device_->FirmwareUpdated, 0u);
  EXPECT_EQ(device_->ImageVersion[0], static_cast<UCHAR>(EmbeddedVersion()));
}

class OlderBridge : public DriverOnBridge {
 protected:
  void Configure(ferrowyn::sim::BridgeConfig& config) override { config.state.firmwareVersion = 0x02030007; }
};

TEST_F(OlderBridge, IsUpdatedFromTheEmbeddedImageAndRestarted) {
  ASSERT_EQ(Count(bringUpCommands_, "05/13"), 1u) << "bring-up sends the start-up command";
  EXPECT_EQ(Count(bringUpCommands_, "86/01"), 1u);
  EXPECT_EQ(Count(bringUpCommands_, "86/03"), 140u);
  // The restart command has to come last, after the image blocks have been sent.
  EXPECT_EQ(bringUpCommands_.back(), "06/06");
  EXPECT_EQ(bridge_->State().firmwareVersion, EmbeddedVersion());
  // The flag reads 0 after an update as well, so the command counts above are what prove that one
  // ran.
  EXPECT_EQ(device_->FirmwareUpdated, 0u);
  EXPECT_EQ(device_->CurrentStateId, kStateD0Idle);
  EXPECT_FALSE(std::filesystem::exists(Mapped(kStagingRootFolder)));
}

class OtherChipBridge : public DriverOnBridge {
 protected:
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    config.state.firmwareVersion = 0x01000000;
    config.state.chipId = 0x0BAD;
  }
};

TEST_F(OtherChipBridge, GetsNothing) {
  EXPECT_EQ(Count(bringUpCommands_, "86/01"), 0u);
  EXPECT_EQ(bridge_->State().firmwareVersion, 0x01000000u);
}

}  // namespace
}  // namespace firmware_test
