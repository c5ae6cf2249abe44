// The tool on the simulated bridge: the bridge options shape the device that bring-up
// reads, the host's SMBIOS table gives a host-bound device its host id, a device that
// cannot start ends the run with status 1, and the state file keeps the device between
// runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ToolRun.h"

namespace {

using ferrowyn::testing::RunTool;
using ferrowyn::testing::ToolRun;

// Runs the tool as a separate program with bridge and SMBIOS options and judges it by exit status
// and by the key and value lines it prints. Exit status 0 means the run worked, 1 that the device
// could not start or its state could not be saved, and 2 that the command line was refused. The
// state file test needs its two runs in order, because the second reads what the first left
// behind.
TEST(FerrowynBridge, OptionsShapeTheDeviceBringUpReads) {
  const ToolRun run = RunTool(
      "info --bridge capacity=4 --bridge samples=2 --bridge features=0x1d --bridge firmware-version=3.1.0.9 "
      "--bridge chip-id=0x4242 --bridge vendor-id=0x0a1b --smbios configured "
      "--smbios-uuid 00112233-4455-6677-8899-aabbccddeeff");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  // The first byte is the sample count plus one, here 2 + 1 = 3, and the second is the slot count,
  // 4. The two 01 bytes agree with the slot_format and identity_hashing lines below.
  EXPECT_EQ(run.values.at("device_parameters"), "0304010100000000");
  EXPECT_EQ(run.values.at("enrolment_samples"), "2");
  EXPECT_EQ(run.values.at("template_slots"), "4");
  EXPECT_EQ(run.values.at("slot_format"), "1");
  EXPECT_EQ(run.values.at("identity_hashing"), "1");
  EXPECT_EQ(run.values.at("host_id"), "00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(run.values.at("hardware_ids"), "USB\\VID_0A1B&PID_5678&REV_0100 USB\\VID_0A1B&PID_5678");
  EXPECT_EQ(run.values.at("firmware_version"), "3.1");
  EXPECT_EQ(run.values.at("chip_id"), "0x4242");
  EXPECT_EQ(run.values.at("protocol_version"), "4.2");
  EXPECT_EQ(run.values.at("features"), "0x1D");
  // 0x1D sets bits 0, 2, 3 and 4, and each of these four feature lines must read 1.
  for (const char* flag : {"feature_host_binding", "feature_flag2", "feature_display_mode_commands",
                           "feature_hashed_identity"})
    EXPECT_EQ(run.values.at(flag), "1") << flag;
}

// These options are well formed, so the tool accepts them and the failure comes from bring-up;
// that is why the status is 1 and not 2.
TEST(FerrowynBridge, ADeviceThatCannotStartEndsTheRun) {
  for (const char* arguments :
       {"info --bridge protocol-version=4.3", "info --bridge samples=0", "info --bridge fault=status:3@05/13",
        "info --bridge host-binding=on --smbios none", "ioctl IOCTL_BIOMETRIC_RESET --bridge fault=timeout@vendor:7:12"})
    EXPECT_EQ(RunTool(arguments).exitStatus, 1) << arguments;
}

TEST(FerrowynBridge, RefusesABadBridgeOption) {
  for (const char* arguments : {"info --bridge capacity", "info --bridge frobnicate=1", "info --bridge fault=nonsense",
                                "info --bridge fault=status:1@06/06", "info --smbios sometimes",
                                "info --smbios-uuid 0011"})
    EXPECT_EQ(RunTool(arguments).exitStatus, 2) << arguments;
}

TEST(FerrowynBridge, TheStateFileKeepsTheDeviceBetweenRuns) {
  // mkdtemp replaces the XXXXXX in place, so the path has to be a writable string.
  std::string folder = (std::filesystem::temp_directory_path() / "ferrowyn-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string state = folder + "/bridge.state";
  ASSERT_EQ(RunTool("info --bridge state-file=" + state + " --bridge capacity=4").exitStatus, 0);
  ASSERT_TRUE(std::filesystem::exists(state));
  // No capacity is given this time, so the 4 slots can only come from the state file; a default
  // bridge has 10.
  const ToolRun second = RunTool("info --bridge state-file=" + state);
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.values.at("template_slots"), "4");
  std::filesystem::remove_all(folder);
}

// The end of a run names a fault that never took effect (a breach is reported the same way,
// and fails the run: see the pass-through identify).
TEST(FerrowynBridge, TheRunReportsUnfiredFaults) {
  const ToolRun unfired = RunTool("info --bridge fault=stall@45/0E#5");
  EXPECT_EQ(unfired.exitStatus, 0);
  EXPECT_EQ(unfired.values.count("bridge-violations"), 0u);
  EXPECT_EQ(unfired.values.at("bridge-unfired-faults"), "1");
  EXPECT_NE(unfired.output.find("bridge-unfired-fault: stall@45/0E#5: never fired"), std::string::npos);
}

TEST(FerrowynBridge, HelpDocumentsTheBridgeOptions) {
  const ToolRun run = RunTool("--help");
  ASSERT_EQ(run.exitStatus, 0);
  for (const char* word : {"--bridge KEY=VALUE", "--smbios SOURCE", "--smbios-uuid UUID", "capacity=N", "samples=N",
                           "host-binding=on|off", "hashed-identity=on|off", "features=BYTE", "firmware-version=",
                           "chip-id=N", "vendor-id=N", "state-file=PATH", "fault=KIND@AIM"})
    EXPECT_NE(run.output.find(word), std::string::npos) << word;
}

// A state file that cannot be written loses what the run did to the device: the run fails.
TEST(FerrowynBridge, AStateFileThatCannotBeSavedFailsTheRun) {
  // This folder is never created here, so the tool has no place to write the state file.
  const std::string missing = (std::filesystem::temp_directory_path() / "ferrowyn-no-such-folder" / "bridge.state").string();
  const ToolRun run = RunTool("templates --bridge state-file=" + missing);
  EXPECT_EQ(run.exitStatus, 1) << run.output;
}

}  // namespace
