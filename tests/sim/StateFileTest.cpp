// The state file keeps the whole device state, reads back exactly what it wrote, and refuses
// a file it cannot read with the line that is wrong, loading nothing.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "sim/Bridge.h"
#include "sim/StateFile.h"
#include "tests/sim/DeviceSteps.h"

namespace ferrowyn::sim {
namespace {

// Fills the state with distinctive values, so that a field lost or swapped on its way through the
// file shows up in the comparison. It must return the same state on each call, because
// RefusedStateFile compares against a second call.
BridgeState Configured() {
  BridgeState state;
  state.vendorId = 0x0ABC;
  state.productId = 0x0DEF;
  state.revision = 0x0203;
  state.traits = 0x7;
  state.chipId = 0x4455;
  state.firmwareVersion = 0x0A0B0C0D;
  state.versionText = {1, 2, 3, 4, 5, 6, 7, 8};
  state.block12Head = {9, 8, 7, 6};
  state.modeBits = 0x04;
  state.protocolMajor = 5;
  state.protocolMinor = 1;
  state.featureBits = 0x1D;
  state.enrollSamples = 4;
  // This has to come before the slot writes below: slots[19] is the last index of a 20-slot list,
  // and indexing past the end would be undefined.
  state.SetCapacity(20);
  state.romMode = true;
  state.slots[0] = {1, 1, 7, {}, 2, {}};
  state.slots[0].identity.fill(0x5A);
  state.slots[0].hostId.fill(0xC3);
  state.slots[19] = {2, 0, 0, {}, 255, {}};
  // Slot 7 sets the seventh member and slots 0 and 19 leave it at its default, so both cases go
  // through the round trip. The value needs all 32 bits, so a narrower parse would cut it.
  state.slots[7] = {1, 2, 3, {}, 0, {}, 0xFFFF0001};
  state.secureSeed = 0x0123456789ABCDEF;
  return state;
}

// Gives each test a directory of its own, named after the process and the test, so tests that run
// in parallel do not see each other's files.
class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("ferrowyn-sim-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
  }
  // GoogleTest calls this after a failed ASSERT as well, so the directory does not outlive a
  // failing test.
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string Path(const char* name) const { return (directory_ / name).string(); }

  std::filesystem::path directory_;
};

TEST_F(StateFileTest, RoundTripKeepsEveryField) {
  const BridgeState state = Configured();
  std::string error;
  ASSERT_TRUE(SaveStateFile(Path("state"), state, error)) << error;
  BridgeState loaded;
  ASSERT_TRUE(LoadStateFile(Path("state"), loaded, error)) << error;
  EXPECT_EQ(loaded, state);
  // A finished save may leave nothing behind under the target's name plus ".tmp".
  EXPECT_FALSE(std::filesystem::exists(Path("state") + ".tmp"));
}

// The slot is marked in use first, so that equality with an empty TemplateSlot at the end can only
// come from the command. The change has to survive the save, the load and the construction of a
// new Bridge.
TEST_F(StateFileTest, WhatABridgeChangedIsWhatTheNextRunFinds) {
  BridgeState state;
  state.slots[3].inUse = 1;
  Bridge first(state);
  ASSERT_EQ(testing::Exchange(first, MakeCommandBlock(0x05, 0x0F, 3)).statusBlock, testing::Ok());
  std::string error;
  ASSERT_TRUE(SaveStateFile(Path("state"), first.State(), error)) << error;
  BridgeState loaded;
  ASSERT_TRUE(LoadStateFile(Path("state"), loaded, error)) << error;
  EXPECT_EQ(Bridge(loaded).State().slots[3], TemplateSlot{});
}

// The tool's case: enrol in one run, identify in the next.
TEST_F(StateFileTest, TemplateEnrolledInOneRunMatchesItsFingerInTheNext) {
  BridgeState state;
  state.enrollSamples = 1;
  Bridge first(state);
  ASSERT_EQ(testing::Enrol(first, 2, testing::SecureId(0x61), 4, Finger::WithNumber(77)).statusBlock, testing::Ok());
  std::string error;
  ASSERT_TRUE(SaveStateFile(Path("state"), first.State(), error)) << error;
  BridgeState loaded;
  ASSERT_TRUE(LoadStateFile(Path("state"), loaded, error)) << error;
  Bridge second(loaded);
  // The second bridge knows the template only through the file. Byte 1 of the answer and byte 34
  // bring back the 4 and the 2 that were passed to Enrol above.
  const auto match = testing::Identify(second, Finger::WithNumber(77));
  EXPECT_EQ(match.in.at(0), 0);
  EXPECT_EQ(match.in.at(1), 4);
  EXPECT_EQ(match.in.at(34), 2);
  // Equal public keys show that what the key is derived from is kept in the file too, so a host
  // sees the same device in both runs.
  EXPECT_EQ(second.Secure().devicePublicKey, first.Secure().devicePublicKey);
}

// Slots written before fingers were kept read as slots without a recorded finger.
TEST_F(StateFileTest, SlotWithoutFingerFieldStillLoads) {
  BridgeState state;
  std::string error;
  // The slot line has six fields and no finger. Its long fields are hex, two digits a byte: 64
  // digits make 32 bytes and 32 digits make 16.
  ASSERT_TRUE(ParseStateFile("ferrowyn-bridge-state=1\nslot=1:1,1,1," + std::string(64, 'a') + ",0," +
                                 std::string(32, '0') + "\n",
                             state, error))
      << error;
  EXPECT_EQ(state.slots[1].inUse, 1);
  EXPECT_EQ(state.slots[1].finger, kNoFinger);
  // The 32 zeros are the line's last field, so a comma after them would mean that a finger was
  // written. The identity is made of 'a' digits because a zero identity would itself end in 32
  // zeros and a comma.
  EXPECT_EQ(FormatStateFile(state).find(std::string(32, '0') + ","), std::string::npos);  // written back as it was
}

struct BadFile {
  // Also used as the test's name suffix by the lambda below, so it must be unique and made of
  // letters and digits.
  const char* name;
  std::string text;
  const char* error;  // part of the message
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class RefusedStateFile : public ::testing::TestWithParam<BadFile> {};

// Parsing starts from a filled state so that a partial load would show. SlotBeyondCapacity, for
// instance, has a valid capacity=2 before the line that fails, yet the state must keep its 20
// slots.
TEST_P(RefusedStateFile, SaysWhyAndLoadsNothing) {
  BridgeState state = Configured();
  std::string error;
  EXPECT_FALSE(ParseStateFile(GetParam().text, state, error));
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  EXPECT_EQ(state, Configured());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedStateFile,
    ::testing::Values(BadFile{"Empty", "", "empty"},
                      BadFile{"NoHeader", "capacity=4\n", "line 1: not a bridge state file"},
                      BadFile{"OtherVersion", "ferrowyn-bridge-state=2\n", "version 2"},
                      BadFile{"UnknownKey", "ferrowyn-bridge-state=1\ncolour=blue\n", "line 2: unknown key colour"},
                      BadFile{"NotKeyValue", "ferrowyn-bridge-state=1\n\ncapacity\n", "line 3: expected key=value"},
                      BadFile{"NumberTooLarge", "ferrowyn-bridge-state=1\ncapacity=256\n", "line 2: capacity"},
                      BadFile{"SlotBeyondCapacity",
                              "ferrowyn-bridge-state=1\ncapacity=2\nslot=2:1,1,1," + std::string(64, '0') + ",0," +
                                  std::string(32, '0') + "\n",
                              "beyond the capacity"},
                      BadFile{"SlotIdentityShort", "ferrowyn-bridge-state=1\nslot=1:1,1,1,00,0,00\n", "line 2: slot 1"},
                      BadFile{"SlotFingerNotANumber",
                              "ferrowyn-bridge-state=1\nslot=1:1,1,1," + std::string(64, '0') + ",0," +
                                  std::string(32, '0') + ",thumb\n",
                              "line 2: slot 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Loading directly reports a missing file. The state-file option is more lenient and starts from
// the default state instead.
TEST_F(StateFileTest, MissingFileIsAnError) {
  BridgeState state;
  std::string error;
  EXPECT_FALSE(LoadStateFile(Path("absent"), state, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace ferrowyn::sim
