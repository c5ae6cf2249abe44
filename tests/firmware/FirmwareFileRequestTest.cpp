// IOCTL_MOC_UPDATE_FIRMWARE_FILE as a client sends it: the file it names is downloaded, any
// file that is no image (missing, empty, short, oversized, not a file) and any path that
// does not end within the input is refused before the device sees a byte.
#include <gtest/gtest.h>

#include <fstream>

#include "common/MocIoctl.h"
#include "driver/firmware/ImageBuffer.h"
#include "driver/states/DevStates.h"
#include "tests/firmware/DriverOnBridge.h"

namespace firmware_test {
namespace {

// The closing zero is part of the input, because the driver has to find the end of the path within
// the bytes it was given.
std::vector<std::uint8_t> PathInput(const std::string& path) {
  std::vector<std::uint8_t> input(path.begin(), path.end());
  input.push_back(0);
  return input;
}

class FirmwareFileRequest : public DriverOnBridge {
 protected:
  // Takes the path as the client names it and writes to its place under the file root. The stream
  // is a temporary, so the file is flushed and closed by the end of the statement, before a
  // request can read it.
  void WriteFile(const std::string& windowsPath, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = Mapped(windowsPath);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

TEST_F(FirmwareFileRequest, DownloadsTheNamedFileAndLeavesTheStateAsItWas) {
  ferrowyn::tools::ImageRecipe recipe = BridgeImageRecipe();
  recipe.version = ferrowyn::tools::VersionBytes(2, 9, 0, 0);
  WriteFile("D:/updates/fw.bin", ferrowyn::tools::BuildFirmwareImage(recipe));
  device_->SetState(kStateD2Idle);

  const Reply reply = Send(IOCTL_MOC_UPDATE_FIRMWARE_FILE, PathInput("D:/updates/fw.bin"), 16);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, 16u);
  EXPECT_EQ(reply.output, std::vector<std::uint8_t>(16, 0));  // the driver zeroes what it reports
  EXPECT_EQ(device_->FirmwareUpdated, 1u);
  EXPECT_EQ(device_->CurrentStateId, kStateD2Idle);
  EXPECT_EQ(CountOf("86/01"), 1u);
  EXPECT_EQ(CountOf("86/03"), 140u);
  EXPECT_EQ(CountOf("06/06"), 0u);  // the post-update waits for the next start
  EXPECT_TRUE(std::filesystem::exists(Mapped("D:/updates/fw.bin")));
}

TEST_F(FirmwareFileRequest, ADeviceFailureIsTheCompletionStatus) {
  ferrowyn::tools::ImageRecipe recipe = BridgeImageRecipe();
  // Flipping the low eight bits gives an id that differs from the recipe's whatever that is, while
  // the image stays well formed.
  recipe.chipId ^= 0x00FF;  // the bridge refuses an image for another chip
  WriteFile("C:/fw.bin", ferrowyn::tools::BuildFirmwareImage(recipe));
  const Reply reply = Send(IOCTL_MOC_UPDATE_FIRMWARE_FILE, PathInput("C:/fw.bin"));
  // NTSTATUS is signed and this code has its top bit set, so it is compared as an unsigned value.
  EXPECT_EQ(static_cast<ULONG>(reply.status), 0xE1460001u);
  EXPECT_EQ(device_->FirmwareUpdated, 0u);
}

// The input is held as raw bytes, not as a path, so that cases can leave out the closing zero or
// the whole input.
struct RefusedCase {
  const char* label;
  std::vector<std::uint8_t> input;
  NTSTATUS status;
};

class RefusedFirmwareFiles : public FirmwareFileRequest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFirmwareFiles, SendNothingToTheDevice) {
  // Every case gets the same files, so only the input decides the outcome.
  WriteFile("C:/empty.bin", {});
  // This file can be read, but its 100 bytes cannot hold the 136-byte trailer, hence a status of
  // its own among the cases.
  WriteFile("C:/short.bin", std::vector<std::uint8_t>(100, 0x11));
  WriteFile("C:/huge.bin", {});
  // Widening before the addition keeps the sum from wrapping in a narrower type; the size is one
  // byte past the limit.
  std::filesystem::resize_file(Mapped("C:/huge.bin"), std::uintmax_t{kMaxFirmwareFileSize} + 1);
  std::filesystem::create_directories(Mapped("C:/folder"));

  const Reply reply = Send(IOCTL_MOC_UPDATE_FIRMWARE_FILE, GetParam().input);
  EXPECT_EQ(reply.status, GetParam().status);
  EXPECT_EQ(device_->FirmwareUpdated, 0u);
  // An empty log shows that the refusal came before the first download command, not from the
  // bridge.
  EXPECT_TRUE(Commands().empty());
}

// The path bytes run right up to the end of the input, with no zero after them.
std::vector<std::uint8_t> Unterminated(const std::string& path) { return {path.begin(), path.end()}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFirmwareFiles,
    testing::Values(RefusedCase{"Missing", PathInput("C:/none.bin"), STATUS_INVALID_PARAMETER},
                    RefusedCase{"Empty", PathInput("C:/empty.bin"), STATUS_INVALID_PARAMETER},
                    RefusedCase{"ShorterThanATrailer", PathInput("C:/short.bin"), STATUS_INVALID_BUFFER_SIZE},
                    RefusedCase{"Oversized", PathInput("C:/huge.bin"), STATUS_INVALID_PARAMETER},
                    RefusedCase{"Folder", PathInput("C:/folder"), STATUS_INVALID_PARAMETER},
                    RefusedCase{"NoTerminatingZero", Unterminated("C:/empty.bin"), STATUS_INVALID_PARAMETER},
                    RefusedCase{"NoInput", {}, STATUS_INVALID_PARAMETER},
                    RefusedCase{"EmptyPath", {0}, STATUS_INVALID_PARAMETER}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace firmware_test
