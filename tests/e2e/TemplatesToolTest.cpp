// `ferrowyn templates` and the pass-through codes through `ferrowyn ioctl`, run as a program.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ToolRun.h"

namespace {

using ferrowyn::testing::RunTool;
using ferrowyn::testing::ToolRun;

// Checks how the tool prints the template table of a bridge whose slots are filled from the
// command line, and how pass-through requests come back through the ioctl command. Repeat builds
// the long hex fields, so the same text can go into the slot option and into the expected line.
// Each run starts its own simulated device, so no test depends on another.
std::string Repeat(const std::string& pair, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += pair;
  return text;
}

TEST(FerrowynTemplates, DecodesThePlainTable) {
  const ToolRun run =
      RunTool("templates --bridge capacity=3 --bridge slot=1:1,1,4," + Repeat("40", 32) + ",0," + Repeat("00", 16));
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(run.values.at("slots"), "3");
  EXPECT_EQ(run.values.at("record_size"), "35");
  EXPECT_EQ(run.values.at("used"), "1");
  EXPECT_EQ(run.values.at("slot0"), "free");
  EXPECT_EQ(run.values.at("slot1"), "used kind=1 sub_factor=4 identity=" + Repeat("40", 32));
  EXPECT_EQ(run.values.at("slot2"), "free");
}

TEST(FerrowynTemplates, ShowsHostSlotAndHostIdOnAHostBoundDevice) {
  const ToolRun run =
      RunTool("templates --smbios configured --bridge host-binding=on --bridge capacity=2 --bridge slot=0:1,1,2," +
              Repeat("41", 32) + ",3," + Repeat("AB", 16));
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  // The plain record of 35 bytes grows by one byte of host slot and 16 of host id: 35 + 1 + 16 =
  // 52.
  EXPECT_EQ(run.values.at("record_size"), "52");
  EXPECT_EQ(run.values.at("slot0"),
            "used kind=1 sub_factor=2 identity=" + Repeat("41", 32) + " host_slot=3 host_id=" + Repeat("AB", 16));
  EXPECT_EQ(run.values.at("slot1"), "free");
}

TEST(FerrowynIoctlPassThrough, DeleteAndIdentifyReachTheDevice) {
  const ToolRun removed = RunTool("ioctl IOCTL_MOC_DELETE_TEMPLATE --in FF");
  ASSERT_EQ(removed.exitStatus, 0) << removed.output;
  EXPECT_EQ(removed.values.at("status"), "0x00000000");
  // No sample was taken: the device refuses with "not usable" (12), the driver relays it, and
  // the run ends with the breach a client that identifies before any capture commits.
  const ToolRun identify = RunTool("ioctl IOCTL_MOC_IDENTIFY --out 42");
  EXPECT_EQ(identify.exitStatus, 1) << identify.output;
  EXPECT_EQ(identify.values.at("bridge-violations"), "1");
  EXPECT_NE(identify.output.find("bridge-violation: transfer"), std::string::npos) << identify.output;
  EXPECT_NE(identify.output.find("DeviceState: 45/22"), std::string::npos) << identify.output;
  EXPECT_EQ(identify.values.at("status"), "0x00000000");
  EXPECT_EQ(identify.values.at("information"), "42");
  EXPECT_EQ(identify.values.at("output").substr(0, 2), "0C");
  const ToolRun refused = RunTool("ioctl IOCTL_MOC_ACCEPT_SAMPLE --in 04 --out 10");
  EXPECT_EQ(refused.values.at("status"), "0xC000000D");
}

}  // namespace
