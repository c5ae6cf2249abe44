// A downloaded image that passed the bridge's check is staged in its persistent state: it
// runs from the next boot (the post-update reboot, a power cycle or the next plug-in with
// the state file), and a new download drops it.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/Bridge.h"
#include "sim/StateFile.h"
#include "tests/sim/HostSide.h"

namespace ferrowyn::sim {
namespace {

using testing::Exchange;
using testing::Ok;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kNewVersion = 0x02050000;

// An image for the bridge as it comes, 2000 bytes, with this version.
Bytes Image(std::uint32_t version) {
  Bytes image(2000, 0x5A);
  WriteU16(image, 518, BridgeState{}.chipId);
  WriteU16(image, 520, BridgeState{}.vendorId);
  WriteU16(image, 522, BridgeState{}.productId);
  WriteU32(image, image.size() - 132, version);
  return image;
}

void Begin(Bridge& bridge, const Bytes& image) {
  const Bytes trailer(image.end() - 136, image.end() - 128);
  EXPECT_EQ(Exchange(bridge, MakeCommandBlock(0x86, 0x01, 0, 0, 0, 8), trailer).statusBlock, Ok());
}

// Begin, chunks and polls until the verdict; the verdict.
std::uint8_t Download(Bridge& bridge, const Bytes& image) {
  Begin(bridge, image);
  for (std::size_t offset = 0; offset < image.size(); offset += 1024) {
    const std::size_t length = std::min<std::size_t>(1024, image.size() - offset);
    const Bytes chunk(image.begin() + static_cast<std::ptrdiff_t>(offset),
                      image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    Exchange(bridge,
             MakeCommandBlock(0x86, 0x03, 0, 0, static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(length)),
             chunk);
  }
  for (int poll = 0; poll < 10; ++poll) {
    const auto result = Exchange(bridge, MakeCommandBlock(0x46, 0x07, 0, 0, 0, 1));
    if (result.in.at(0) != 2) return result.in[0];
  }
  return 2;
}

TEST(StagedFirmware, RunsFromTheNextPowerUp) {
  Bridge bridge;
  ASSERT_EQ(Download(bridge, Image(kNewVersion)), 1);
  EXPECT_EQ(bridge.State().stagedFirmwareVersion, kNewVersion);
  EXPECT_EQ(bridge.State().firmwareVersion, BridgeState{}.firmwareVersion);
  bridge.PowerCycle();
  EXPECT_EQ(bridge.State().firmwareVersion, kNewVersion);
  EXPECT_FALSE(bridge.State().stagedFirmwareVersion);
}

TEST(StagedFirmware, IsKeptInTheStateFileAndRunsWhenThatIsPluggedIn) {
  Bridge bridge;
  ASSERT_EQ(Download(bridge, Image(kNewVersion)), 1);
  const std::string text = FormatStateFile(bridge.State());
  EXPECT_NE(text.find("staged-firmware-version=0x02050000"), std::string::npos);
  BridgeState loaded;
  std::string error;
  ASSERT_TRUE(ParseStateFile(text, loaded, error)) << error;
  EXPECT_EQ(loaded.stagedFirmwareVersion, kNewVersion);
  const Bridge plugged(loaded);
  EXPECT_EQ(plugged.State().firmwareVersion, kNewVersion);
}

TEST(StagedFirmware, ANewDownloadOrARefusedImageLeavesTheFirmware) {
  Bridge bridge;
  ASSERT_EQ(Download(bridge, Image(kNewVersion)), 1);
  Begin(bridge, Image(0x02060000));  // abandoned after its begin
  EXPECT_FALSE(bridge.State().stagedFirmwareVersion);
  Bytes foreign = Image(0x02070000);
  WriteU16(foreign, 518, 0x0BAD);
  EXPECT_EQ(Download(bridge, foreign), 0);
  Exchange(bridge, MakeCommandBlock(0x06, 0x06), {}, false);
  EXPECT_EQ(bridge.State().firmwareVersion, BridgeState{}.firmwareVersion);
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

}  // namespace
}  // namespace ferrowyn::sim
