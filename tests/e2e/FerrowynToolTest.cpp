// The ferrowyn tool, run as a program: its lines, exit status and help.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ToolRun.h"

namespace {

using ferrowyn::testing::RunTool;
using ferrowyn::testing::ToolRun;

// Runs the tool against the default bridge and compares its printed lines as text, so digit case,
// zero padding and the 0x prefix are part of what is checked. The info test covers decoded values
// and raw blocks, and the ioctl table covers how a completion is printed. The last two tests cover
// the help text and refused command lines, which end with status 2.
TEST(FerrowynTool, InfoDecodesAttributesAndVersion) {
  const ToolRun run = RunTool("info");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(run.values.at("manufacturer"), "Quorvat");
  EXPECT_EQ(run.values.at("model"), "Zivovozurudov Uza Vavedu Veriru");
  EXPECT_EQ(run.values.at("serial_number"), "201801010001");
  EXPECT_EQ(run.values.at("sensor_type"), "8");
  EXPECT_EQ(run.values.at("capabilities"), "0x00000211");
  EXPECT_EQ(run.values.at("format"), "0x001B:0x0401");
  // The version numbers and the version text are separate fields of the driver's record, so this
  // compares one with the other and needs no fixed version here.
  EXPECT_EQ(run.values.at("driver_version"), run.values.at("driver_version_text"));
  // What bring-up read from the default bridge.
  EXPECT_EQ(run.values.at("firmware_version"), "2.4");
  EXPECT_EQ(run.values.at("info_block10"), "0700040200000000");
  EXPECT_EQ(run.values.at("info_block12"), "0100000001040200");
  // 0D is 13, twelve samples plus one, and 0A is 10 template slots.
  EXPECT_EQ(run.values.at("device_parameters"), "0D0A000000000000");
  EXPECT_EQ(run.values.at("host_id"), "00000000000000000000000000000000");
  EXPECT_EQ(run.values.at("wire_info_block8"), "0000000000002B1A");
  EXPECT_EQ(run.values.at("features"), "0x00");
}

struct IoctlCase {
  const char* arguments;
  const char* status;
  const char* error;
  const char* information;
  const char* output;
};

class FerrowynIoctl : public ::testing::TestWithParam<IoctlCase> {};

// The exit status is 0 even when the driver refuses the request: the tool reports the completion,
// and the failure shows only in the status and error lines.
TEST_P(FerrowynIoctl, PrintsTheCompletion) {
  const IoctlCase& c = GetParam();
  const ToolRun run = RunTool(std::string("ioctl ") + c.arguments);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(run.values.at("status"), c.status);
  EXPECT_EQ(run.values.at("error"), c.error);
  EXPECT_EQ(run.values.at("information"), c.information);
  EXPECT_EQ(run.values.at("output"), c.output);
}

// The rows also vary how a request is written: by name, by number, in lower case, with --out=3 and
// with spaced hex. A 4-byte reset returns only PayloadSize, 8, printed as 08000000.
INSTANTIATE_TEST_SUITE_P(
    Requests, FerrowynIoctl,
    ::testing::Values(IoctlCase{"IOCTL_BIOMETRIC_RESET --out 8", "0x00000000", "0", "8", "0800000000000000"},
                      IoctlCase{"0x00440008 --out 4", "0x00000000", "0", "4", "08000000"},
                      IoctlCase{"ioctl_biometric_get_sensor_status --out=3", "0x80070057", "87", "0", ""},
                      IoctlCase{"IOCTL_MOC_POST_SAMPLE_RESULT --in '00 11 22 33 44 55 66 77 88'", "0x00000000", "0",
                                "0", ""},
                      IoctlCase{"IOCTL_MOC_GET_CONNECT_FLAG --out 1 --overlapped", "0x00000000", "0", "1", "00"},
                      IoctlCase{"IOCTL_BIOMETRIC_VENDOR", "0xC00000BB", "50", "0", ""}));

TEST(FerrowynTool, HelpDocumentsEveryCommandAndOption) {
  const ToolRun run = RunTool("--help");
  ASSERT_EQ(run.exitStatus, 0);
  for (const char* word : {"info", "ioctl CODE", "--in HEX", "--out N", "--overlapped", "--library PATH", "--help",
                           "IOCTL_MOC_GET_VERSION_INFO", "FERROWYN_LIBRARY_DIR"})
    EXPECT_NE(run.output.find(word), std::string::npos) << word;
}

TEST(FerrowynTool, RefusesABadCommandLine) {
  for (const char* arguments : {"", "frobnicate", "ioctl", "ioctl NOT_A_CODE", "ioctl 0x00440008 --in 0", "info --out 4",
                                "ioctl 0x00440008 --out"})
    EXPECT_EQ(RunTool(arguments).exitStatus, 2) << arguments;
}

}  // namespace
