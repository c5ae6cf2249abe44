// The ferrowyn tool, run as a program: its lines, exit status and help.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct ToolRun {
  int exitStatus = -1;
  std::string output;  // standard output
  std::map<std::string, std::string> values;  // key=value lines
};

ToolRun RunTool(const std::string& arguments) {
  const std::string command = std::string(FERROWYN_LIBRARY_DIR) + "/ferrowyn " + arguments + " 2>/dev/null";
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
    if (const auto equals = line.find('='); equals != std::string::npos && line.find(' ') > equals)
      run.values[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  return run;
}

TEST(FerrowynTool, InfoDecodesAttributesAndVersion) {
  const ToolRun run = RunTool("info");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(run.values.at("manufacturer"), "Quorvat");
  EXPECT_EQ(run.values.at("model"), "Zivovozurudov Uza Vavedu Veriru");
  EXPECT_EQ(run.values.at("serial_number"), "201801010001");
  EXPECT_EQ(run.values.at("sensor_type"), "8");
  EXPECT_EQ(run.values.at("capabilities"), "0x00000211");
  EXPECT_EQ(run.values.at("format"), "0x001B:0x0401");
  EXPECT_EQ(run.values.at("driver_version"), run.values.at("driver_version_text"));
  EXPECT_EQ(run.values.at("info_block10"), "0000000000000000");
}

struct IoctlCase {
  const char* arguments;
  const char* status;
  const char* error;
  const char* information;
  const char* output;
};

class FerrowynIoctl : public ::testing::TestWithParam<IoctlCase> {};

TEST_P(FerrowynIoctl, PrintsTheCompletion) {
  const IoctlCase& c = GetParam();
  const ToolRun run = RunTool(std::string("ioctl ") + c.arguments);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(run.values.at("status"), c.status);
  EXPECT_EQ(run.values.at("error"), c.error);
  EXPECT_EQ(run.values.at("information"), c.information);
  EXPECT_EQ(run.values.at("output"), c.output);
}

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
