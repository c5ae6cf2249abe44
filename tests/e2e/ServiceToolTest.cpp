// identify, verify and connect as a user runs them: through the service host, the sensor and
// engine adapters, the driver and the bridge, with the bridge's enrolled finger.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ToolRun.h"

namespace {

using ferrowyn::testing::RunTool;
using ferrowyn::testing::ToolRun;

constexpr char kAccount[] = "S-1-5-21-286331153-572662306-858993459-1101";
// Slot 0 holds that account's finger 2, enrolled from the bridge's finger 7, which the
// tool's touch places.
constexpr char kEnrolled[] =
    " --bridge slot=0:1,0,2,0105000000000005150000001111111122222222333333334d04000000000000,0,"
    "00000000000000000000000000000000,7 --bridge finger=7";

struct MatchCase {
  const char* name;
  std::string arguments;
  int exitStatus;
  const char* result;
};

class FerrowynMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FerrowynMatch, ReportsTheVerdictOfTheWholeStack) {
  const MatchCase& c = GetParam();
  const ToolRun run = RunTool(c.arguments);
  EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
  EXPECT_EQ(run.values.count("result") ? run.values.at("result") : "", c.result) << run.output;
  if (c.exitStatus == 0) {
    EXPECT_EQ(run.values.at("account"), kAccount);
    EXPECT_EQ(run.values.at("finger"), "2");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FerrowynMatch,
    ::testing::Values(
        MatchCase{"IdentifyKnown", std::string("identify") + kEnrolled, 0, "match"},
        MatchCase{"IdentifyUnknown", std::string("identify") + kEnrolled + " --bridge finger=unknown", 1, "no-match"},
        MatchCase{"VerifyKnownFinger", std::string("verify --account ") + kAccount + " --finger 2" + kEnrolled, 0,
                  "match"},
        MatchCase{"VerifyOtherAccount",
                  std::string("verify --account S-1-5-21-286331153-572662306-858993459-1102") + kEnrolled, 1,
                  "no-match"},
        MatchCase{"VerifyUnknownFinger",
                  std::string("verify --account ") + kAccount + kEnrolled + " --bridge finger=unknown", 1, "no-match"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FerrowynCapture, ACaptureWithoutAFingerEndsAtItsTimeOut) {
  const ToolRun run = RunTool(std::string("identify --touch off --timeout 1") + kEnrolled);
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_EQ(run.values.at("result"), "failed");
  EXPECT_EQ(run.values.at("member"), "Sensor.FinishCapture");
  EXPECT_EQ(run.values.at("hresult"), "0x80098004");
  EXPECT_EQ(run.values.at("meaning"), "WINBIO_E_CANCELED");
  EXPECT_EQ(run.values.at("timed_out"), "1");
}

TEST(FerrowynCapture, CtrlCCancelsTheCaptureCleanly) {
  // SIGINT a second after the start; without a touch the capture waits until then.
  const ToolRun run = RunTool(std::string("identify --touch off") + kEnrolled, "timeout -s INT 2");
  EXPECT_EQ(run.values.count("result") ? run.values.at("result") : "", "failed") << run.output;
  EXPECT_EQ(run.values.count("interrupted") ? run.values.at("interrupted") : "", "1") << run.output;
}

TEST(FerrowynCapture, RefusesABadCommandLine) {
  for (const char* arguments :
       {"verify --account x", "verify --account S-1-5-21-1-2-3-4 --finger 0", "verify --account S-1-5-21-1-2-3-4-5-6",
        "verify --account S-1-5-21-1-2-3-4 --finger 11", "identify --timeout 0", "identify --finger 2",
        "connect --timeout 1", "identify --reconnect"})
    EXPECT_EQ(RunTool(arguments).exitStatus, 2) << arguments;
}

struct ConnectCase {
  const char* name;
  std::string arguments;
  int exitStatus;
  const char* entry;  // or the failed check
};

class FerrowynConnect : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(FerrowynConnect, VerifiesTheBridgesSecureSessionOrSaysWhichCheckFailed) {
  const ConnectCase& c = GetParam();
  const ToolRun run = RunTool(c.arguments);
  EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
  if (c.exitStatus == 0) {
    EXPECT_EQ(run.values.at("verified"), "1");
    EXPECT_EQ(run.values.at("entry"), c.entry);
    EXPECT_EQ(run.values.at("firmware_hash").size(), 64u);
  } else {
    EXPECT_EQ(run.values.at("verified"), "0");
    EXPECT_EQ(run.values.at("failed_check"), c.entry);
    EXPECT_EQ(run.values.at("hresult"), "0xED050001");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bridges, FerrowynConnect,
    ::testing::Values(ConnectCase{"EntryZeroByDefault", "connect", 0, "0"},
                      ConnectCase{"EntryOne", "connect --bridge model-certificate=1", 0, "1"},
                      ConnectCase{"EntryTwoAndReconnect", "connect --reconnect --bridge model-certificate=2", 0, "2"},
                      ConnectCase{"ACertificateTheLibraryDoesNotCarry", "connect --bridge model-certificate=own", 1,
                                  "request"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FerrowynConnect, AReconnectIsVerifiedTooAndAnUnreadableTrustAnchorRunsNothing) {
  const ToolRun run = RunTool("connect --reconnect");
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(run.values.at("reconnect_verified"), "1");
  const ToolRun noAnchor = RunTool("connect --root /nonexistent/root.der");
  EXPECT_EQ(noAnchor.exitStatus, 1);
  EXPECT_EQ(noAnchor.values.count("verified"), 0u);
}

}  // namespace
