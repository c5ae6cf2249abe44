// The image check, the download sequence on the wire and its outcomes, and the download
// operations of the states, on the driver's device object against the simulated bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "driver/firmware/Firmware.h"
#include "driver/firmware/StagingFiles.h"
#include "driver/protocol/DeviceErrorCode.h"
#include "driver/states/DevStates.h"
#include "driver/transport/CDevLink.h"
#include "platform/trace/Trace.h"
#include "platform/win32/Clock.h"
#include "platform/win32/FileSystem.h"
#include "tests/firmware/DriverOnBridge.h"
#include "tests/support/TraceCapture.h"

namespace firmware_test {
namespace {

using Version = std::array<UCHAR, 4>;
using ferrowyn::sim::Fault;
using ferrowyn::tools::BuildFirmwareImage;
using ferrowyn::tools::VersionBytes;

// Class and opcode of the chunk command, for aiming a fault at it; the bridge's log names the same
// command 86/03. Begin is 86/01 and the verdict poll is 46/07.
constexpr std::uint8_t kClassChunk = 0x86;
constexpr std::uint8_t kOpChunk = 0x03;

// Splits the number lowest byte first, the order of both the image trailer and block 10:
// 0x02040007 becomes 07 00 04 02, so the most significant part of the version sits at index 3.
Version VersionOf(std::uint32_t firmwareVersion) {
  return {static_cast<UCHAR>(firmwareVersion), static_cast<UCHAR>(firmwareVersion >> 8),
          static_cast<UCHAR>(firmwareVersion >> 16), static_cast<UCHAR>(firmwareVersion >> 24)};
}

// The default bridge's firmware version, 2.4.0.7 (block 10 bytes 07 00 04 02).
const Version kBridgeVersion = VersionOf(ferrowyn::sim::BridgeState{}.firmwareVersion);

std::vector<std::uint8_t> NewerImage() {
  ferrowyn::tools::ImageRecipe recipe = BridgeImageRecipe();
  recipe.version = VersionBytes(2, 5, 0, 0);
  return BuildFirmwareImage(recipe);
}

using ferrowyn::testing::AnyTraceContains;

// ---- The image check ----

struct CheckCase {
  // Becomes the test's name suffix, so gtest accepts only letters, digits and underscores here,
  // and each label in a suite must differ.
  const char* label;
  std::uint16_t vendorId;
  std::uint16_t productId;
  std::uint16_t chipId;
  Version imageVersion;   // trailer bytes 4..7
  Version deviceVersion;  // block 10 bytes 0..3
  bool update;
  // Whether the check is expected to get as far as comparing versions; it does so only once
  // vendor, product and chip all match.
  bool versionsCompared;
};

class ImageCheck : public DriverOnBridge, public testing::WithParamInterface<CheckCase> {};

// Runs the check alone, with the image laid over the driver's resource and the device's version
// written straight into its cached block 10. That is why no command may show up on the bridge.
TEST_P(ImageCheck, UpdatesOnlyANewerImageForThisDevice) {
  const CheckCase& c = GetParam();
  const ferrowyn::sim::BridgeState bridge;
  ferrowyn::tools::ImageRecipe recipe = BridgeImageRecipe();
  recipe.vendorId = c.vendorId;
  recipe.productId = c.productId;
  recipe.chipId = c.chipId;
  recipe.version = c.imageVersion;
  // Must stay alive across the check: the overlay ends with this object, and the driver would then
  // find its own resource again.
  const ImageResource resource(BuildFirmwareImage(recipe));
  std::copy(c.deviceVersion.begin(), c.deviceVersion.end(), device_->InfoBlock10.begin());

  EXPECT_EQ(CheckFirmwareImage(*device_), c.update);
  // The check itself moves the device to the download state when it finds an update, so its return
  // value and the state have to agree.
  EXPECT_EQ(device_->CurrentStateId, c.update ? kStateD0Download : kStateD0Idle);
  EXPECT_EQ(device_->ImageVersion, c.imageVersion);  // copied on every check
  // The trace is the only outward sign of how far the check went: Equal and OtherChip both return
  // false, but only Equal reaches the version comparison.
  EXPECT_EQ(AnyTraceContains("image version"), c.versionsCompared);
  EXPECT_TRUE(Commands().empty());
  // An accepted image leaves the device in kStateD0Download with no download run; put it back to
  // idle before the fixture takes the driver down.
  device_->SetState(kStateD0Idle);
}

const ferrowyn::sim::BridgeState kBridge;
INSTANTIATE_TEST_SUITE_P(Cases, ImageCheck,
                         testing::Values(CheckCase{"Equal",
                                                   kBridge.vendorId,
                                                   kBridge.productId,
                                                   kBridge.chipId,
                                                   {0x07, 0x00, 0x04, 0x02},
                                                   {0x07, 0x00, 0x04, 0x02},
                                                   false,
                                                   true},
                                         CheckCase{"DeviceNewerAtByte0",
                                                   kBridge.vendorId,
                                                   kBridge.productId,
                                                   kBridge.chipId,
                                                   {0x07, 0x00, 0x04, 0x02},
                                                   {0x08, 0x00, 0x04, 0x02},
                                                   false,
                                                   true},
                                         CheckCase{"ImageWinsAtByte2",
                                                   kBridge.vendorId,
                                                   kBridge.productId,
                                                   kBridge.chipId,
                                                   {0x07, 0x00, 0x04, 0x02},
                                                   {0xFF, 0xFF, 0x03, 0x02},
                                                   true,
                                                   true},
                                         CheckCase{"Byte3DecidesFirst",
                                                   kBridge.vendorId,
                                                   kBridge.productId,
                                                   kBridge.chipId,
                                                   {0xFF, 0xFF, 0xFF, 0x02},
                                                   {0x00, 0x00, 0x00, 0x03},
                                                   false,
                                                   true},
                                         CheckCase{"OtherChip",
                                                   kBridge.vendorId,
                                                   kBridge.productId,
                                                   0x0BAD,
                                                   {0x00, 0x00, 0x00, 0x09},
                                                   {0x07, 0x00, 0x04, 0x02},
                                                   false,
                                                   false},
                                         CheckCase{"OtherProduct",
                                                   kBridge.vendorId,
                                                   0x0BAD,
                                                   0x0BAD,
                                                   {0x00, 0x00, 0x00, 0x09},
                                                   {0x07, 0x00, 0x04, 0x02},
                                                   false,
                                                   false},
                                         CheckCase{"OtherVendor",
                                                   0x0BAD,
                                                   kBridge.productId,
                                                   kBridge.chipId,
                                                   {0x00, 0x00, 0x00, 0x09},
                                                   {0x07, 0x00, 0x04, 0x02},
                                                   false,
                                                   false}),
                         [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.label); });

using ImageCheckBounds = DriverOnBridge;

// Embedded images too short for their fields are a mismatch; the check reads none of the
// bytes they do not have (ASan). 524 bytes are enough.
TEST_F(ImageCheckBounds, AShortImageIsNoUpdateAndIsNotReadPastItsEnd) {
  const ferrowyn::sim::BridgeState bridge;
  // Sizes on both sides of each limit: 1 and 135 cannot hold the 136-byte trailer, 136 holds just
  // that, 523 lacks the last id byte at offset 523, and 524 is the first size with every field.
  for (std::size_t size : {std::size_t{1}, std::size_t{135}, std::size_t{136}, std::size_t{523}, std::size_t{524}}) {
    std::vector<std::uint8_t> image(size, 0);
    // The ids sit at fixed offsets from the start, low byte first: chip at 518, vendor at 520,
    // product at 522.
    if (size >= 524) {
      image[518] = static_cast<std::uint8_t>(bridge.chipId);
      image[519] = static_cast<std::uint8_t>(bridge.chipId >> 8);
      image[520] = static_cast<std::uint8_t>(bridge.vendorId);
      image[521] = static_cast<std::uint8_t>(bridge.vendorId >> 8);
      image[522] = static_cast<std::uint8_t>(bridge.productId);
      image[523] = static_cast<std::uint8_t>(bridge.productId >> 8);
    }
    // The trailer is found from the end, and its byte 7 is the top version byte. At 524 bytes that
    // is index 395, clear of the ids at 518 to 523; at 136 it is index 7. With the version always
    // newer, a refusal can only come from the ids or the size.
    if (size >= 136) image[size - 136 + 7] = 0x7F;  // newer than 2.4.0.7
    const ImageResource resource(std::move(image));
    EXPECT_EQ(CheckFirmwareImage(*device_), size >= 524) << size;
    device_->SetState(kStateD0Idle);
  }
}

TEST_F(ImageCheckBounds, AMissingResourceIsNoUpdate) {
  // This module offers only resource 111, so the lookup of 110 fails.
  const ferrowyn::win32::ScopedModule other(
      u"FerrowynDriver.dll", {ferrowyn::win32::Resource{ferrowyn::win32::ResourceType(u"BINARY"), 111, {1, 2, 3}}});
  // A marker no image here carries: finding it unchanged shows that the check gave up before
  // copying a version.
  device_->ImageVersion = {9, 9, 9, 9};
  EXPECT_FALSE(CheckFirmwareImage(*device_));
  EXPECT_EQ(device_->ImageVersion, (Version{9, 9, 9, 9}));
  EXPECT_EQ(device_->CurrentStateId, kStateD0Idle);
}

// ---- The download sequence ----

using DownloadSequence = DriverOnBridge;

TEST_F(DownloadSequence, SendsBeginWithTheTrailerThenEveryChunkThenPolls) {
  const std::vector<std::uint8_t> image = NewerImage();
  // Pins the size the numbers below rest on: 143344 = 139 * 1024 + 1008, which gives 140 chunks,
  // and a trailer starting at 143344 - 136 = 143208.
  ASSERT_EQ(image.size(), 143344u);
  EXPECT_EQ(DownloadFirmware(device_->Link->Session.get(), image.data(), static_cast<ULONG>(image.size())), 0u);

  const std::vector<ferrowyn::sim::CommandRecord> commands = bridge_->Commands();
  ASSERT_EQ(commands.size(), 1u + 140u + 3u);  // the bridge answers busy twice, then done
  EXPECT_EQ(commands[0].Name(), "86/01");
  // Begin carries the first 8 bytes of the trailer, which include the version in bytes 4 to 7, so
  // the device learns it before any chunk arrives.
  EXPECT_EQ(commands[0].dataOut, std::vector<std::uint8_t>(image.begin() + 143208, image.begin() + 143216));
  std::vector<std::uint8_t> received;
  for (std::size_t i = 0; i < 140; ++i) {
    const ferrowyn::sim::CommandRecord& chunk = commands[1 + i];
    ASSERT_EQ(chunk.Name(), "86/03");
    // Each chunk states its own byte offset, so the last one has parameter 139 * 1024 = 142336 and
    // the remaining 1008 bytes as its length.
    EXPECT_EQ(chunk.block.parameter, i * 1024);
    EXPECT_EQ(chunk.block.length, i == 139 ? 1008 : 1024);
    received.insert(received.end(), chunk.dataOut.begin(), chunk.dataOut.end());
  }
  // The chunks joined in order give back the whole image, trailer included: begin announces those
  // 8 bytes but does not replace them.
  EXPECT_EQ(received, image);
  for (std::size_t i = 141; i < 144; ++i) EXPECT_EQ(commands[i].Name(), "46/07");
  EXPECT_TRUE(bridge_->Activity().download.staged);
}

TEST_F(DownloadSequence, AFailedChunkEndsTheDownloadWithItsCode) {
  const std::vector<std::uint8_t> image = NewerImage();
  // The sixth chunk fails, after five good ones of 1024 bytes each.
  bridge_->Inject(Fault::FailedStatus(1).AtCommand(kClassChunk, kOpChunk, 6));  // offset 5120
  EXPECT_EQ(DownloadFirmware(device_->Link->Session.get(), image.data(), static_cast<ULONG>(image.size())),
            MakeDeviceErrorCode(kIdDownloadChunk, kStepStatusByte, ERROR_CRC));
  // The failing chunk is in the log too, hence 6 and not 5. No seventh follows, so the chunk is
  // not retried, and the verdict is not polled for.
  EXPECT_EQ(CountOf("86/03"), 6u);
  EXPECT_EQ(CountOf("46/07"), 0u);
  // The trace names the offset at which the download broke off; the returned code only tells the
  // command, the step and the error.
  EXPECT_TRUE(AnyTraceContains("5120"));
}

TEST_F(DownloadSequence, AFailedBeginSendsNoChunk) {
  const std::vector<std::uint8_t> image = NewerImage();
  // Status byte 1 comes back as ERROR_CRC, as for a chunk, but under the id of begin, so a caller
  // can tell which command failed.
  bridge_->Inject(Fault::FailedStatus(1).AtCommand(0x86, 0x01));
  EXPECT_EQ(DownloadFirmware(device_->Link->Session.get(), image.data(), static_cast<ULONG>(image.size())),
            MakeDeviceErrorCode(kIdDownloadBegin, kStepStatusByte, ERROR_CRC));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"86/01"}));
}

struct ArgumentCase {
  const char* label;
  // False passes a null pointer in place of the buffer.
  bool bytes;
  ULONG length;
  NTSTATUS status;
};

class DownloadArguments : public DriverOnBridge, public testing::WithParamInterface<ArgumentCase> {};

// The buffer really holds 200 bytes, so each refusal comes from the argument under test. A length
// of 135 is one byte short of a trailer, whose start would lie before the buffer.
TEST_P(DownloadArguments, AreRefusedBeforeAnythingIsSent) {
  const std::vector<std::uint8_t> image(200, 0x5A);
  const ArgumentCase& c = GetParam();
  // Refusals and device error codes share the one ULONG result, with 0 for success, so the
  // expected NTSTATUS is cast to compare.
  EXPECT_EQ(DownloadFirmware(device_->Link->Session.get(), c.bytes ? image.data() : nullptr, c.length),
            static_cast<ULONG>(c.status));
  EXPECT_EQ(DownloadFirmware(nullptr, image.data(), 200), static_cast<ULONG>(STATUS_INVALID_PARAMETER));
  EXPECT_TRUE(Commands().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadArguments,
                         testing::Values(ArgumentCase{"NoBytes", false, 200, STATUS_INVALID_PARAMETER},
                                         ArgumentCase{"LengthZero", true, 0, STATUS_INVALID_BUFFER_SIZE},
                                         ArgumentCase{"ShorterThanATrailer", true, 135, STATUS_INVALID_BUFFER_SIZE}),
                         [](const testing::TestParamInfo<ArgumentCase>& info) {
                           return std::string(info.param.label);
                         });

struct PollCase {
  const char* label;
  std::uint32_t busyPolls;  // the bridge's answers of "busy" before its verdict
  bool foreignChip;         // the bridge refuses the image
  ULONG result;
  std::size_t polls;
};

class PollOutcomes : public DriverOnBridge, public testing::WithParamInterface<PollCase> {
 protected:
  // SetUp calls this before it makes the bridge, so each case gets a bridge that already has its
  // number of busy answers.
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    config.behaviour.verifyBusyPolls = GetParam().busyPolls;
  }
};

TEST_P(PollOutcomes, EndAsTheDeviceAnswers) {
  const PollCase& c = GetParam();
  ferrowyn::tools::ImageRecipe recipe = BridgeImageRecipe();
  // Flipping every bit is sure to give a chip id other than the bridge's. DownloadFirmware does
  // not compare ids itself: the image is sent in full and the refusal arrives with the first poll.
  if (c.foreignChip) recipe.chipId ^= 0xFFFF;
  const std::vector<std::uint8_t> image = BuildFirmwareImage(recipe);
  // 100 polls 50 ms apart take 5 s of the stand-in clock: let it run fast.
  const double scale = ferrowyn::clock::Scale();
  // Put back right after the download, before the expectations, so that later tests run at the
  // former speed.
  ferrowyn::clock::SetScale(100);
  const std::uint64_t start = ferrowyn::clock::NowMs();
  const ULONG result = DownloadFirmware(device_->Link->Session.get(), image.data(), static_cast<ULONG>(image.size()));
  const std::uint64_t elapsed = ferrowyn::clock::NowMs() - start;
  ferrowyn::clock::SetScale(scale);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(CountOf("46/07"), c.polls);
  // Both readings come from the scaled clock, so the bound holds at any speed: 3 polls take at
  // least 100 ms, 100 polls at least 4950 ms. The count is unsigned, so a case needs at least one
  // poll.
  EXPECT_GE(elapsed, 50 * (c.polls - 1));  // a sleep after every busy answer
}

// BusyForEver has far more busy answers than the limit of 100 polls, so the driver gives up first,
// with a code of its own that differs from the device's refusal.
INSTANTIATE_TEST_SUITE_P(Cases, PollOutcomes,
                         testing::Values(PollCase{"DoneAtOnce", 0, false, 0, 1},
                                         PollCase{"BusyBusyDone", 2, false, 0, 3},
                                         PollCase{"FailedAtOnce", 0, true, kDownloadDeviceFailed, 1},
                                         PollCase{"BusyForEver", 1000, false, kDownloadStillBusy, 100}),
                         [](const testing::TestParamInfo<PollCase>& info) { return std::string(info.param.label); });

// ---- The download operations of the states ----

class StagedDownload : public DriverOnBridge {
 protected:
  bool Exists(const char* path) const { return std::filesystem::exists(Mapped(path)); }
  // Enters by way of the state object, as Download is an operation of the current state: the state
  // has to be set first. 110 is the resource id that ImageResource lays over the driver's.
  void RunDownload() {
    device_->SetState(kStateD0Download);
    device_->GetCurrentState()->Download(110);
  }
};

TEST_F(StagedDownload, ASuccessfulDownloadRemovesTheStagingFileAndItsFolders) {
  const std::vector<std::uint8_t> image = NewerImage();
  const ImageResource resource(image);
  RunDownload();
  EXPECT_EQ(device_->CurrentStateId, kStateD0Idle);
  EXPECT_EQ(device_->FirmwareUpdated, 1u);
  // File, inner folder and outer folder are all gone; the outer one could go only because nothing
  // else was in it.
  EXPECT_FALSE(Exists(kStagingFile));
  EXPECT_FALSE(Exists(kStagingFolder));
  EXPECT_FALSE(Exists(kStagingRootFolder));
  EXPECT_EQ(CountOf("86/03"), 140u);
  EXPECT_EQ(bridge_->Activity().download.stagedVersion, 0x02050000u);
}

TEST_F(StagedDownload, AFolderThatHoldsMoreStays) {
  const ImageResource resource(NewerImage());
  ASSERT_TRUE(CreateDirectoryA("C:/Quorvat", nullptr));
  // The temporary stream closes at the end of this statement, so the file is complete and no
  // handle holds the folder when the download cleans up.
  std::ofstream(Mapped("C:/Quorvat/notes.txt")) << "kept";
  RunDownload();
  EXPECT_FALSE(Exists(kStagingFolder));
  EXPECT_TRUE(Exists("C:/Quorvat/notes.txt"));
}

TEST_F(StagedDownload, AFailedChunkKeepsTheStagingFileAndReturnsToIdle) {
  const std::vector<std::uint8_t> image = NewerImage();
  const ImageResource resource(image);
  // The image is staged in full before the first command goes out, so a failure at the sixth chunk
  // still leaves a file of the image's whole size.
  bridge_->Inject(Fault::FailedStatus(1).AtCommand(kClassChunk, kOpChunk, 6));
  RunDownload();
  EXPECT_EQ(device_->CurrentStateId, kStateD0Idle);
  EXPECT_EQ(device_->FirmwareUpdated, 0u);
  EXPECT_EQ(CountOf("46/07"), 0u);
  ASSERT_TRUE(Exists(kStagingFile));
  EXPECT_EQ(std::filesystem::file_size(Mapped(kStagingFile)), image.size());
}

// A stale staging file that cannot be replaced is not sent in place of the image.
TEST_F(StagedDownload, AStagingFileThatCannotBeWrittenSendsNothing) {
  const ImageResource resource(NewerImage());
  ASSERT_TRUE(CreateDirectoryA(kStagingRootFolder, nullptr));
  ASSERT_TRUE(CreateDirectoryA(kStagingFolder, nullptr));
  // 4096 bytes, a size the image does not have, so an unchanged size shows that the old file was
  // left alone. The read-only attribute below is what makes the driver's write fail.
  std::ofstream(Mapped(kStagingFile), std::ios::binary) << std::string(4096, 'S');
  ASSERT_TRUE(SetFileAttributesA(kStagingFile, FILE_ATTRIBUTE_READONLY));
  RunDownload();
  EXPECT_EQ(device_->CurrentStateId, kStateD0Idle);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(std::filesystem::file_size(Mapped(kStagingFile)), 4096u);
}

TEST_F(StagedDownload, AMissingResourceStagesAnEmptyFileAndSendsNothing) {
  const ferrowyn::win32::ScopedModule other(
      u"FerrowynDriver.dll", {ferrowyn::win32::Resource{ferrowyn::win32::ResourceType(u"BINARY"), 111, {1, 2, 3}}});
  RunDownload();
  EXPECT_EQ(device_->CurrentStateId, kStateD0Idle);
  EXPECT_EQ(device_->FirmwareUpdated, 0u);
  EXPECT_TRUE(Commands().empty());
  // The file is created before the resource turns out to be missing, and it stays, since only a
  // successful download cleans up.
  EXPECT_TRUE(Exists(kStagingFile));
}

TEST_F(StagedDownload, DownloadBufferSendsTheBytesAndReturnsToIdle) {
  const std::vector<std::uint8_t> image = NewerImage();
  device_->SetState(kStateD0Download);
  device_->GetCurrentState()->DownloadBuffer(image.data(), static_cast<ULONG>(image.size()));
  EXPECT_EQ(device_->CurrentStateId, kStateD0Idle);
  EXPECT_EQ(device_->FirmwareUpdated, 1u);
  EXPECT_FALSE(Exists(kStagingFile));  // no staging for bytes in memory

  // Cleared so that the 0 expected below speaks for the second call. The state has to be set again
  // as well, because the first download ended in idle.
  device_->FirmwareUpdated = 0;
  device_->SetState(kStateD0Download);
  device_->GetCurrentState()->DownloadBuffer(nullptr, 0);
  EXPECT_EQ(device_->CurrentStateId, kStateD0Idle);
  EXPECT_EQ(device_->FirmwareUpdated, 0u);
}

TEST_F(StagedDownload, TheRomStateSendsALeftOverStagingFile) {
  // A return of 0 means that nothing was sent, and a missing file is an ordinary outcome here.
  EXPECT_EQ(device_->StateD0Rom->DownloadStagedFile(), 0u);  // none there
  EXPECT_TRUE(Commands().empty());

  const std::vector<std::uint8_t> image = NewerImage();
  ASSERT_TRUE(CreateDirectoryA(kStagingRootFolder, nullptr));
  ASSERT_TRUE(CreateDirectoryA(kStagingFolder, nullptr));
  // Written in binary mode and closed at the end of the statement, so the driver reads exactly the
  // image's bytes.
  std::ofstream(Mapped(kStagingFile), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // Unlike Download, this reads the file as it lies and needs neither a resource nor a change of
  // state beforehand.
  EXPECT_EQ(device_->StateD0Rom->DownloadStagedFile(), 1u);
  EXPECT_EQ(device_->FirmwareUpdated, 1u);
  EXPECT_FALSE(Exists(kStagingFolder));
  EXPECT_TRUE(Exists(kStagingRootFolder));  // the outer folder stays here
}

}  // namespace
}  // namespace firmware_test
