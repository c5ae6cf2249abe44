// `ferrowyn firmware FILE`, run as a user runs it: the bridge behind the tool takes the
// image and runs it from its next start, which `ferrowyn info` shows; a file the bridge
// refuses, or none, leaves it on its firmware.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/tools/FirmwareImageBuilder.h"
#include "tests/firmware/DriverOnBridge.h"
#include "tests/support/ToolRun.h"

namespace {

using ferrowyn::testing::ToolRun;

// The state file in folder_ carries the bridge from one Run to the next, so an update made by one
// is visible to the following info. A new folder for each test means that each starts from a
// default bridge.
class FirmwareTool : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's in place, so it needs a writable string, and
    // folder_ is taken from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "ferrowyn-tool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::filesystem::create_directories(folder_ / "root");
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed cleanup cannot fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The tool on the test's own file root and bridge state file.
  ToolRun Run(const std::string& arguments) {
    // The single quotes keep a temporary path that contains spaces in one piece.
    return ferrowyn::testing::RunTool(arguments + " --bridge state-file='" + (folder_ / "bridge.state").string() + "'",
                                      "FERROWYN_FILE_ROOT='" + (folder_ / "root").string() + "'");
  }

  std::string WriteImage(const std::string& name, const ferrowyn::tools::ImageRecipe& recipe) {
    const std::vector<std::uint8_t> image = ferrowyn::tools::BuildFirmwareImage(recipe);
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return path.string();
  }

  std::filesystem::path folder_;
};

TEST_F(FirmwareTool, UpdatesTheBridgeWhichRunsTheImageFromItsNextStart) {
  // The version is the first four bytes, lowest part first: 07 00 04 02 is 2.4.0.7.
  ASSERT_EQ(Run("info").values["info_block10"], "0700040200000000");
  ferrowyn::tools::ImageRecipe recipe = firmware_test::BridgeImageRecipe();
  recipe.version = ferrowyn::tools::VersionBytes(2, 5, 0, 0);
  ToolRun update = Run("firmware '" + WriteImage("fw.bin", recipe) + "'");
  EXPECT_EQ(update.exitStatus, 0) << update.output;
  EXPECT_EQ(update.values["status"], "0x00000000");
  EXPECT_EQ(update.values["updated"], "1");
  ToolRun after = Run("info");
  // VersionBytes(2, 5, 0, 0) is stored as 00 00 05 02.
  EXPECT_EQ(after.values["info_block10"], "0000050200000000");
  EXPECT_EQ(after.values["firmware_version"], "2.5");
}

TEST_F(FirmwareTool, AnImageTheBridgeRefusesLeavesItsFirmware) {
  ferrowyn::tools::ImageRecipe recipe = firmware_test::BridgeImageRecipe();
  recipe.chipId ^= 0x0101;
  // Newer than the bridge's own version, so the refusal can only come from the chip id.
  recipe.version = ferrowyn::tools::VersionBytes(9, 0, 0, 0);
  ToolRun update = Run("firmware '" + WriteImage("other-chip.bin", recipe) + "'");
  EXPECT_EQ(update.exitStatus, 1);
  EXPECT_EQ(update.values["status"], "0xE1460001");
  EXPECT_EQ(update.values["updated"], "0");
  // A separate run reads the state back, which shows that nothing of the refused image was kept.
  EXPECT_EQ(Run("info").values["info_block10"], "0700040200000000");
}

TEST_F(FirmwareTool, AFileThatIsNotThereIsRefused) {
  ToolRun update = Run("firmware C:/no/such/fw.bin");
  EXPECT_EQ(update.exitStatus, 1);
  // STATUS_INVALID_PARAMETER, as for a missing file in the request itself.
  EXPECT_EQ(update.values["status"], "0xC000000D");
}

}  // namespace
