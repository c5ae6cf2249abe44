// Vendor requests: the information blocks built from the device state, and the flash erase.
#include <gtest/gtest.h>

#include "sim/Bridge.h"

namespace ferrowyn::sim {
namespace {

using Block = std::array<std::uint8_t, 8>;

// Reads information blocks from the bridge with vendor control requests and compares them byte for
// byte with its state, then erases the update range and compares the bridge's logs with the
// addresses sent. Read fills the buffer with 0xEE first, so a byte the bridge failed to write
// cannot pass for an expected zero.
Block Read(Bridge& bridge, std::uint16_t id) {
  Block block{};
  block.fill(0xEE);
  // 0xC0 is a vendor request to the device with data coming in. The block id travels in the value
  // field, and the last field asks for 8 bytes.
  const usb::TransferResult result = bridge.ControlTransfer({0xC0, kRequestDeviceInfo, id, 0, 8}, block, 5000);
  EXPECT_EQ(result.status, STATUS_SUCCESS) << "block " << id;
  EXPECT_EQ(result.bytes, 8u) << "block " << id;
  return block;
}

// Numbers are sent low byte first: the last two bytes of block 8 are chip id 0x1A2B, and block 10
// starts with version 0x02040007. These are the defaults of BridgeState, so changing one there
// changes the bytes here.
TEST(InformationBlocks, DefaultsAsTheHostReadsThem) {
  Bridge bridge;
  EXPECT_EQ(Read(bridge, 8), (Block{0, 0, 0, 0, 0, 0, 0x2B, 0x1A}));
  EXPECT_EQ(Read(bridge, 10), (Block{0x07, 0x00, 0x04, 0x02, 0, 0, 0, 0}));
  EXPECT_EQ(Read(bridge, 11), (Block{'S', 'I', 'M', '-', '0', '0', '0', '1'}));
  EXPECT_EQ(Read(bridge, 12), (Block{1, 0, 0, 0, 0x01, 4, 2, 0}));
  EXPECT_EQ(Read(bridge, 13), (Block{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(bridge.Violations().empty());
}

TEST(InformationBlocks, FollowTheConfiguredState) {
  BridgeState state;
  state.chipId = 0xBEEF;
  state.firmwareVersion = 0x03010009;
  state.protocolMinor = 3;
  state.modeBits = 0x05;
  state.featureBits = kFeatureHostBinding | kFeatureFlag2 | kFeatureDisplayModeCommands | kFeatureHashedIdentity;
  Bridge bridge(state);
  EXPECT_EQ(Read(bridge, 8), (Block{0, 0, 0, 0, 0, 0, 0xEF, 0xBE}));
  EXPECT_EQ(Read(bridge, 10), (Block{0x09, 0x00, 0x01, 0x03, 0, 0, 0, 0}));
  EXPECT_EQ(Read(bridge, 12), (Block{1, 0, 0, 0, 0x05, 4, 3, 0}));
  // 0x1D is the four feature bits above combined.
  EXPECT_EQ(Read(bridge, 13), (Block{0x1D, 0, 0, 0, 0, 0, 0, 0}));
  // Changed on the running bridge: the block is built from the state at the time of the read, and
  // in ROM mode it is all zero.
  bridge.UpdateState([](BridgeState& s) { s.romMode = true; });
  EXPECT_EQ(Read(bridge, 10), (Block{}));
}

TEST(InformationBlocks, ShortDataStageGetsTheFirstBytes) {
  Bridge bridge;
  std::array<std::uint8_t, 4> buffer{};
  // The setup asks for 8 bytes but the buffer holds 4, so the count must be 4. The chip id sits in
  // bytes 6 and 7 and is cut off.
  const usb::TransferResult result = bridge.ControlTransfer({0xC0, kRequestDeviceInfo, 8, 0, 8}, buffer, 5000);
  EXPECT_EQ(result.bytes, 4u);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{}));
}

TEST(FlashErase, EverySectorOfTheUpdateRangeIsCountedInOrder) {
  Bridge bridge;
  // A verified download waits for the post-update reboot: the only time the flash is erased.
  bridge.UpdateState([](BridgeState& s) { s.stagedFirmwareVersion = s.firmwareVersion; });
  std::vector<std::uint32_t> expected;
  // The last address below the limit is 0x1F8000, which makes 0x1F8 - 0xEB + 1 = 270 sectors.
  for (std::uint32_t address = 0xEB000; address < 0x1F8FFF; address += 0x1000) {
    // The index carries the address without its lowest byte, and that byte goes into the high half
    // of the value. 0xEB000 gives index 0x0EB0 and value 0.
    const auto index = static_cast<std::uint16_t>(address >> 8);
    const auto value = static_cast<std::uint16_t>((address & 0xFF) << 8);
    ASSERT_EQ(bridge.ControlTransfer({0x40, kRequestEraseFlash, value, index, 0}, {}, 5000).status, STATUS_SUCCESS);
    expected.push_back(address);
  }
  EXPECT_EQ(expected.size(), 270u);
  EXPECT_EQ(bridge.Activity().erasedAddresses, expected);
  EXPECT_EQ(bridge.VendorRequests().size(), 270u);
  EXPECT_EQ(bridge.VendorRequests().back().index, 0x1F80);
  EXPECT_TRUE(bridge.Violations().empty());
}

}  // namespace
}  // namespace ferrowyn::sim
