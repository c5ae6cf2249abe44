// The bridge options of the ferrowyn tool: each key sets what it names, faults parse into
// their aims, and a bad option is refused with a message that names it, changing nothing.
#include <filesystem>
#include <functional>

#include <unistd.h>

#include <gtest/gtest.h>

#include "sim/FaultText.h"
#include "sim/SimOptions.h"
#include "sim/StateFile.h"

namespace ferrowyn::sim {
namespace {

// Runs the parser of the bridge options over a table of accepted strings, a table of refused ones
// and a few single cases. Accepted rows are applied one at a time to default options and handed to
// a check of their own; refused rows must return false, put a given text into the message and
// leave the state and the fault list at their defaults. Whole lists go through ParseSimOptions,
// which also loads the state file that ApplySimOption merely accepts. Fault strings are parsed a
// second time by ParseFault and written back by DescribeFault, so the two must agree on one
// notation.
struct GoodOption {
  const char* option;
  std::function<bool(const SimOptions&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. With it a failing case shows the option text instead of the raw bytes of the parameter.
void PrintTo(const GoodOption& c, std::ostream* os) { *os << c.option; }

class AcceptedOption : public ::testing::TestWithParam<GoodOption> {};

TEST_P(AcceptedOption, SetsWhatItNames) {
  SimOptions options;
  std::string error;
  // Ends the case when the option is refused, so the check runs only on options that were really
  // applied.
  ASSERT_TRUE(ApplySimOption(GetParam().option, options, error)) << error;
  EXPECT_TRUE(GetParam().check(options));
}

// The size is compared first, so faults[0] is read only when there is exactly one fault. An option
// that added a second fault would fail here too.
bool IsFault(const SimOptions& o, FaultKind kind, AimKind aim) {
  return o.faults.size() == 1 && o.faults[0].kind == kind && o.faults[0].aim == aim;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AcceptedOption,
    ::testing::Values(
        GoodOption{"capacity=20", [](auto& o) { return o.config.state.capacity == 20 && o.config.state.slots.size() == 20; }},
        GoodOption{"samples=0", [](auto& o) { return o.config.state.enrollSamples == 0; }},
        GoodOption{"host-binding=on", [](auto& o) { return o.config.state.featureBits == kFeatureHostBinding; }},
        GoodOption{"hashed-identity=yes", [](auto& o) { return o.config.state.HashedIdentity(); }},
        GoodOption{"feature-flag2=1", [](auto& o) { return o.config.state.featureBits == kFeatureFlag2; }},
        GoodOption{"display-mode-commands=true",
                   [](auto& o) { return o.config.state.featureBits == kFeatureDisplayModeCommands; }},
        GoodOption{"features=0x1d", [](auto& o) { return o.config.state.featureBits == 0x1D; }},
        GoodOption{"firmware-version=2.4.0.8", [](auto& o) { return o.config.state.firmwareVersion == 0x02040008u; }},
        GoodOption{"firmware-version=0x03000001", [](auto& o) { return o.config.state.firmwareVersion == 0x03000001u; }},
        GoodOption{"chip-id=0xBEEF", [](auto& o) { return o.config.state.chipId == 0xBEEF; }},
        GoodOption{"vendor-id=0x0abc", [](auto& o) { return o.config.state.vendorId == 0x0ABC; }},
        GoodOption{"protocol-version=4.3", [](auto& o) { return o.config.state.protocolMinor == 3; }},
        GoodOption{"rom-mode=on", [](auto& o) { return o.config.state.romMode; }},
        GoodOption{"verify-busy-polls=0", [](auto& o) { return o.config.behaviour.verifyBusyPolls == 0; }},
        GoodOption{"secure-seed=0x77", [](auto& o) { return o.config.state.secureSeed == 0x77; }},
        GoodOption{"finger=slot:3", [](auto& o) { return o.finger == Finger::OfSlot(3); }},
        GoodOption{"finger=unknown", [](auto& o) { return o.finger == Finger::Unknown(); }},
        GoodOption{"finger=77", [](auto& o) { return o.finger == Finger::WithNumber(77); }},
        GoodOption{"accept-reconnect-without-keys=on",
                   [](auto& o) { return o.config.behaviour.acceptReconnectWithoutKeys; }},
        GoodOption{"auto-open-enrolment=on", [](auto& o) { return o.config.behaviour.autoOpenEnrolment; }},
        GoodOption{"fault=timeout@transfer:7",
                   [](auto& o) { return IsFault(o, FaultKind::Timeout, AimKind::Transfer) && o.faults[0].transfer == 7; }},
        GoodOption{"fault=status:3:0x04030201@05/0F",
                   [](auto& o) {
                     // Read with at(), because this runs before IsFault has looked at the size: an
                     // empty list throws and fails the case instead of reading past the end. The
                     // class and opcode are hexadecimal without a prefix, and an aim with no #
                     // suffix means the first occurrence.
                     const Fault& f = o.faults.at(0);
                     return IsFault(o, FaultKind::FailedStatus, AimKind::Command) && f.statusByte == 3 &&
                            f.detail == 0x04030201 && f.classByte == 0x05 && f.opcode == 0x0F && f.occurrence == 1;
                   }},
        GoodOption{"fault=short:4@45/0d#2.data",
                   [](auto& o) {
                     // Here #2 picks the second matching command and .data its data phase; the
                     // lower-case 0d is taken as opcode 0x0D. The row after this one shows that
                     // #every is stored as occurrence 0, while a written #0 is among the refused
                     // options.
                     const Fault& f = o.faults.at(0);
                     return IsFault(o, FaultKind::ShortRead, AimKind::Command) && f.length == 4 && f.opcode == 0x0D &&
                            f.occurrence == 2 && f.phase == FaultPhase::Data;
                   }},
        GoodOption{"fault=remove@45/06#every",
                   [](auto& o) { return IsFault(o, FaultKind::Removal, AimKind::Command) && o.faults[0].occurrence == 0; }},
        GoodOption{"fault=stall@vendor:0x33#3",
                   [](auto& o) {
                     // A vendor aim with one number leaves the value unset. The next row gives a
                     // second number, and vendor:7:13 stores 13 as the value.
                     const Fault& f = o.faults.at(0);
                     return IsFault(o, FaultKind::Stall, AimKind::Vendor) && f.request == 0x33 && !f.value &&
                            f.occurrence == 3;
                   }},
        GoodOption{"fault=empty@vendor:7:13",
                   [](auto& o) { return IsFault(o, FaultKind::EmptyRead, AimKind::Vendor) && o.faults[0].value == 13; }}));

struct BadOption {
  const char* option;
  const char* error;  // part of the message
};

void PrintTo(const BadOption& c, std::ostream* os) { *os << c.option; }

class RefusedOption : public ::testing::TestWithParam<BadOption> {};

// The state is compared as a whole with a fresh BridgeState, so a parser that stores a number
// before it has checked the range fails here.
TEST_P(RefusedOption, SaysWhyAndChangesNothing) {
  SimOptions options;
  std::string error;
  EXPECT_FALSE(ApplySimOption(GetParam().option, options, error));
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  EXPECT_EQ(options.config.state, BridgeState{});
  EXPECT_TRUE(options.faults.empty());
}

// Several rows sit just outside a limit: chip-id=0x10000 is one more than 16 bits hold, and
// firmware-version=1.2.3 has three parts where four are needed. Transfers and occurrences count
// from 1, so 0 is refused for both. A phase such as .status goes with a command aim and is refused
// on a vendor aim.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedOption,
    ::testing::Values(BadOption{"capacity", "expected key=value"}, BadOption{"capacity=256", "capacity"},
                      BadOption{"capacity=-1", "capacity"}, BadOption{"samples=255", "samples"},
                      BadOption{"host-binding=maybe", "host-binding: expected on or off"},
                      BadOption{"firmware-version=1.2.3", "firmware-version"},
                      BadOption{"chip-id=0x10000", "chip-id"}, BadOption{"colour=blue", "unknown bridge option"},
                      BadOption{"state-file=", "state-file"}, BadOption{"fault=timeout", "fault:"},
                      BadOption{"fault=melt@transfer:1", "fault:"}, BadOption{"fault=timeout@transfer:0", "fault:"},
                      BadOption{"fault=timeout@4/06", "fault:"}, BadOption{"fault=timeout@45/06#0", "fault:"},
                      BadOption{"fault=timeout@45/06.later", "fault:"}, BadOption{"fault=status:0@45/06", "fault:"},
                      BadOption{"fault=stall@vendor:0x33.status", "fault:"},
                      BadOption{"finger=slot:256", "finger:"}, BadOption{"finger=0", "finger:"},
                      BadOption{"finger=thumb", "finger:"}));

// The place in the list decides. chip-id=1 comes before the file and is overwritten by its 0x7777;
// capacity goes to 5 with the file and then to 6 with the option after it.
TEST(SimOptionsFile, StateFileLoadsAtItsPlaceAndLaterOptionsWin) {
  // The process id in the name keeps test runs that go on at the same time from sharing the file.
  const auto path =
      std::filesystem::temp_directory_path() / ("ferrowyn-sim-options-" + std::to_string(::getpid()));
  BridgeState saved;
  saved.SetCapacity(5);
  saved.chipId = 0x7777;
  std::string error;
  ASSERT_TRUE(SaveStateFile(path.string(), saved, error)) << error;

  SimOptions options;
  const std::vector<std::string> given{"chip-id=1", "state-file=" + path.string(), "capacity=6"};
  ASSERT_TRUE(ParseSimOptions(given, options, error)) << error;
  EXPECT_EQ(options.stateFile, path.string());
  EXPECT_EQ(options.config.state.chipId, 0x7777);
  EXPECT_EQ(options.config.state.capacity, 6);
  std::filesystem::remove(path);

  // The file is already removed, yet the option succeeds and the state stays at its defaults:
  // ApplySimOption alone does not load the file.
  SimOptions fresh;
  ASSERT_TRUE(ApplySimOption("state-file=" + path.string(), fresh, error)) << error;
  EXPECT_EQ(fresh.config.state, BridgeState{});
}

// Options ahead of the bad one stay applied and those after it are not reached, so capacity ends
// at 3. A caller that gets false is therefore left with partly changed options.
TEST(SimOptionsFile, ParsingStopsAtTheFirstBadOption) {
  SimOptions options;
  std::string error;
  const std::vector<std::string> given{"capacity=3", "bogus=1", "capacity=4"};
  EXPECT_FALSE(ParseSimOptions(given, options, error));
  EXPECT_EQ(options.config.state.capacity, 3);
  EXPECT_NE(SimOptionsHelp().find("fault=KIND@AIM"), std::string::npos);
}

}  // namespace
}  // namespace ferrowyn::sim

namespace ferrowyn::sim {
namespace {

// Each fault kind as the option takes it reads back as the same text in the report of the
// faults that never fired.
class FaultText : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultText, ParsesAndReadsBackTheSame) {
  Fault fault;
  std::string error;
  ASSERT_TRUE(ParseFault(GetParam(), fault, error)) << error;
  EXPECT_EQ(DescribeFault(fault), GetParam());
}

// Rows must be spelled the way DescribeFault prints them: class and opcode in upper-case
// hexadecimal, the other numbers in decimal. So 0x04030201 appears as 67305985 and request 0x33 as
// 51. A first occurrence is printed without a suffix.
INSTANTIATE_TEST_SUITE_P(Kinds, FaultText,
                         ::testing::Values("short:4@45/0D#2.data", "empty@vendor:7:13", "overrun:3@45/0D",
                                           "corrupt:1:119@45/0D.status", "status:3:67305985@05/0F#every", "stall@transfer:9",
                                           "timeout@vendor:51#3", "delay:250@45/06.block", "remove@45/06#every",
                                           "malformed:length@45/02", "malformed:certificate@45/02", "reject:21@45/08",
                                           "capture:2@45/06#2"));

TEST(RejectCode, IsTheVerdictOfARefusedSample) {
  SimOptions options;
  std::string error;
  ASSERT_TRUE(ApplySimOption("reject-code=0x15", options, error)) << error;
  EXPECT_EQ(options.config.behaviour.rejectCode, 0x15);
  // 300 is more than one byte can hold, so it must be refused rather than cut down to 44.
  EXPECT_FALSE(ApplySimOption("reject-code=300", options, error));
}

}  // namespace
}  // namespace ferrowyn::sim
