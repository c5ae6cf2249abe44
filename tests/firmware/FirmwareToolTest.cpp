// `ferrowyn firmware FILE`, run as a user runs it: the bridge behind the tool takes the
// image and runs it from its next start, which `ferrowyn info` shows; a file the bridge
// refuses, or none, leaves it on its firmware.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "host/tools/FirmwareImageBuilder.h"
#include "sim/BridgeState.h"

namespace {

struct ToolRun {
  int exitStatus = -1;
  std::string output;
  std::map<std::string, std::string> values;  // key=value lines
};

class FirmwareTool : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ferrowyn-tool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::filesystem::create_directories(folder_ / "root");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  ToolRun Run(const std::string& arguments) {
    const std::string command = "FERROWYN_FILE_ROOT='" + (folder_ / "root").string() + "' '" +
                                std::string(FERROWYN_LIBRARY_DIR) + "/ferrowyn' " + arguments +
                                " --bridge state-file='" + (folder_ / "bridge.state").string() + "' 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe)) run.output += buffer;
    const int status = pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t start = 0;
    while (start < run.output.size()) {
      std::size_t end = run.output.find('\n', start);
      if (end == std::string::npos) end = run.output.size();
      const std::string line = run.output.substr(start, end - start);
      if (const auto equals = line.find('='); equals != std::string::npos)
        run.values[line.substr(0, equals)] = line.substr(equals + 1);
      start = end + 1;
    }
    return run;
  }

  std::string WriteImage(const std::string& name, const ferrowyn::tools::ImageRecipe& recipe) {
    const std::vector<std::uint8_t> image = ferrowyn::tools::BuildFirmwareImage(recipe);
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return path.string();
  }

  static ferrowyn::tools::ImageRecipe BridgeRecipe() {
    const ferrowyn::sim::BridgeState bridge;
    ferrowyn::tools::ImageRecipe recipe;
    recipe.chipId = bridge.chipId;
    recipe.vendorId = bridge.vendorId;
    recipe.productId = bridge.productId;
    return recipe;
  }

  std::filesystem::path folder_;
};

TEST_F(FirmwareTool, UpdatesTheBridgeWhichRunsTheImageFromItsNextStart) {
  ASSERT_EQ(Run("info").values["info_block10"], "0700040200000000");
  ferrowyn::tools::ImageRecipe recipe = BridgeRecipe();
  recipe.version = ferrowyn::tools::VersionBytes(2, 5, 0, 0);
  ToolRun update = Run("firmware '" + WriteImage("fw.bin", recipe) + "'");
  EXPECT_EQ(update.exitStatus, 0) << update.output;
  EXPECT_EQ(update.values["status"], "0x00000000");
  EXPECT_EQ(update.values["updated"], "1");
  ToolRun after = Run("info");
  EXPECT_EQ(after.values["info_block10"], "0000050200000000");
  EXPECT_EQ(after.values["firmware_version"], "2.5");
}

TEST_F(FirmwareTool, AnImageTheBridgeRefusesLeavesItsFirmware) {
  ferrowyn::tools::ImageRecipe recipe = BridgeRecipe();
  recipe.chipId ^= 0x0101;
  recipe.version = ferrowyn::tools::VersionBytes(9, 0, 0, 0);
  ToolRun update = Run("firmware '" + WriteImage("other-chip.bin", recipe) + "'");
  EXPECT_EQ(update.exitStatus, 1);
  EXPECT_EQ(update.values["status"], "0xE1460001");
  EXPECT_EQ(update.values["updated"], "0");
  EXPECT_EQ(Run("info").values["info_block10"], "0700040200000000");
}

TEST_F(FirmwareTool, AFileThatIsNotThereIsRefused) {
  ToolRun update = Run("firmware C:/no/such/fw.bin");
  EXPECT_EQ(update.exitStatus, 1);
  EXPECT_EQ(update.values["status"], "0xC000000D");
}

}  // namespace
