// The post-update rule: the flash erase for one vendor's devices with one image version,
// then the post-update command; and the bridge restarting into the downloaded firmware.
#include <gtest/gtest.h>

#include "driver/firmware/AlternateVendorId.h"
#include "driver/firmware/Firmware.h"
#include "driver/protocol/DownloadCommands.h"
#include "driver/transport/CDevLink.h"
#include "tests/firmware/DriverOnBridge.h"

namespace firmware_test {
namespace {

using Version = std::array<UCHAR, 4>;

// The device side of a download that passed its check: the device erases its flash only
// while such an image waits for the post-update reboot.
void StageVerifiedImage(ferrowyn::sim::Bridge& bridge) {
  bridge.UpdateState([](ferrowyn::sim::BridgeState& state) { state.stagedFirmwareVersion = state.firmwareVersion; });
}
constexpr Version kEraseVersion = {0x00, 0x00, 0x29, 0xF0};

struct RuleCase {
  const char* label;
  bool alternateVendor;
  Version imageVersion;
  // The number of erase requests expected ahead of the post-update command.
  std::size_t erases;
};

class PostUpdateRule : public DriverOnBridge, public testing::WithParamInterface<RuleCase> {};

TEST_P(PostUpdateRule, ErasesForTheAlternateVendorsImageOnlyThenPostsTheUpdate) {
  const RuleCase& c = GetParam();
  device_->UsbVid = c.alternateVendor ? AlternateVendorId : static_cast<USHORT>(0x1234);
  device_->ImageVersion = c.imageVersion;
  device_->FirmwareUpdated = 1;
  StageVerifiedImage(*bridge_);

  EXPECT_TRUE(RunPostUpdateRule(*device_));
  EXPECT_EQ(device_->FirmwareUpdated, 0u);
  const std::vector<ferrowyn::sim::Transfer> transfers = bridge_->Transfers();
  ASSERT_EQ(transfers.size(), c.erases + 1);
  for (std::size_t i = 0; i < c.erases; ++i) {
    EXPECT_EQ(transfers[i].kind, ferrowyn::sim::TransferKind::Control);
    EXPECT_EQ(transfers[i].setup.request, 0x33);
    EXPECT_EQ(transfers[i].setup.index, 0x0EB0 + 0x10 * i);
  }
  // 06/06 and ten zero bytes, nothing read after it.
  const ferrowyn::sim::Transfer& post = transfers.back();
  EXPECT_EQ(post.kind, ferrowyn::sim::TransferKind::BulkOut);
  EXPECT_EQ(post.data, (std::vector<std::uint8_t>{0x06, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bridge_->Activity().erasedAddresses.size(), c.erases);
}

INSTANTIATE_TEST_SUITE_P(Cases, PostUpdateRule,
                         testing::Values(RuleCase{"AlternateVendorEraseVersion", true, kEraseVersion, 270},
                                         RuleCase{"AlternateVendorOtherVersion", true, {0x00, 0x00, 0x29, 0xF1}, 0},
                                         RuleCase{"OtherVendorEraseVersion", false, kEraseVersion, 0},
                                         RuleCase{"OtherVendorOtherVersion", false, {0x07, 0x00, 0x04, 0x02}, 0}),
                         [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.label); });

using PostUpdate = DriverOnBridge;

TEST_F(PostUpdate, NothingHappensWithoutADownload) {
  EXPECT_FALSE(RunPostUpdateRule(*device_));
  EXPECT_TRUE(bridge_->Transfers().empty());
}

TEST_F(PostUpdate, AFailedPostUpdateKeepsTheFlagForTheNextStart) {
  device_->FirmwareUpdated = 1;
  // Only the post-update command times out. The flag has to survive that, or the second call below
  // would find nothing to do.
  bridge_->Inject(ferrowyn::sim::Fault::Timeout().AtCommand(0x06, 0x06));
  EXPECT_FALSE(RunPostUpdateRule(*device_));
  EXPECT_EQ(device_->FirmwareUpdated, 1u);
  bridge_->ClearFaults();
  EXPECT_TRUE(RunPostUpdateRule(*device_));
  EXPECT_EQ(device_->FirmwareUpdated, 0u);
}

TEST_F(PostUpdate, AFailedEraseStillPostsTheUpdate) {
  device_->UsbVid = AlternateVendorId;
  device_->ImageVersion = kEraseVersion;
  device_->FirmwareUpdated = 1;
  StageVerifiedImage(*bridge_);
  bridge_->Inject(ferrowyn::sim::Fault::Stall().AtVendor(0x33, 3));
  EXPECT_TRUE(RunPostUpdateRule(*device_));
  EXPECT_EQ(bridge_->VendorRequests().size(), 3u);
  EXPECT_EQ(CountOf("06/06"), 1u);
}

// A downloaded image takes effect when the device restarts on the post-update command; a
// download that failed leaves the device on its firmware.
TEST_F(PostUpdate, TheBridgeRunsTheNewFirmwareAfterThePostUpdate) {
  ferrowyn::tools::ImageRecipe recipe = BridgeImageRecipe();
  recipe.version = ferrowyn::tools::VersionBytes(3, 0, 0, 1);
  const std::vector<std::uint8_t> image = ferrowyn::tools::BuildFirmwareImage(recipe);
  const ULONG length = static_cast<ULONG>(image.size());

  // The download breaks off among its data commands, so the bridge has received only part of the
  // image.
  bridge_->Inject(ferrowyn::sim::Fault::FailedStatus(1).AtCommand(0x86, 0x03, 6));
  EXPECT_NE(DownloadFirmware(device_->Link->Session.get(), image.data(), length), 0u);
  EXPECT_EQ(CmdPostUpdate(device_->Link), 0u);  // a restart with nothing staged
  // Compared with a default state, the version the bridge began with: a partial image must not be
  // run after the restart.
  EXPECT_EQ(bridge_->State().firmwareVersion, ferrowyn::sim::BridgeState{}.firmwareVersion);

  // The whole image is sent again from its start; what the broken download delivered does not
  // count.
  ASSERT_EQ(DownloadFirmware(device_->Link->Session.get(), image.data(), length), 0u);
  device_->FirmwareUpdated = 1;
  EXPECT_TRUE(RunPostUpdateRule(*device_));
  // VersionBytes(3, 0, 0, 1) is stored as 01 00 00 03, which reads as this number with byte three
  // on top.
  EXPECT_EQ(bridge_->State().firmwareVersion, 0x03000001u);
}

}  // namespace
}  // namespace firmware_test
