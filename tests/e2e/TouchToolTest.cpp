// The tool's --touch: a capture request sent through the tool completes once the simulated
// sensor is touched.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ToolRun.h"

namespace {

using ferrowyn::testing::RunTool;
using ferrowyn::testing::ToolRun;

// WINBIO_CAPTURE_PARAMETERS: purpose 4 (enrol), format 0x001B:0x0401, flags 0x20.
constexpr char kEnrolCapture[] =
    "ioctl IOCTL_BIOMETRIC_CAPTURE_DATA --in 2000000004001B0001040000000000000000000000000000000000002000000000 "
    "--out 161 --overlapped";

TEST(FerrowynTouch, CaptureCompletesWhenTheSensorIsTouched) {
  const ToolRun run = RunTool(std::string(kEnrolCapture) + " --touch 200");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(run.values.at("pending"), "1");
  EXPECT_EQ(run.values.at("status"), "0x00000000");
  EXPECT_EQ(run.values.at("information"), "161");
  const std::string& output = run.values.at("output");
  ASSERT_EQ(output.size(), 2u * 161);
  EXPECT_EQ(output.substr(0, 8), "A0000000");          // PayloadSize 160
  EXPECT_EQ(output.substr(2 * 65, 2), "04");           // the purpose in the BIR header
  EXPECT_EQ(output.substr(2 * 156, 2), "00");          // captured
}

TEST(FerrowynTouch, RefusesABadDelay) {
  for (const char* value : {"--touch x", "--touch -1", "--touch 3600001", "--touch"})
    EXPECT_EQ(RunTool(std::string(kEnrolCapture) + " " + value).exitStatus, 2) << value;
  EXPECT_EQ(RunTool("info --touch 10").exitStatus, 2);
}

}  // namespace
