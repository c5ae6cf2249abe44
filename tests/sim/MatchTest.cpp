// Identification on the bridge (45/22): the finger that touched is searched among the used
// slots, on a host-bound device among those of the host slot sent; the reply carries the
// verdict, the template's sub-factor and raw identity, and the match info. Host-bound
// commits and tables, and the table reads of the host-slot choice, are here as well.
#include <gtest/gtest.h>

#include "tests/sim/DeviceSteps.h"

namespace ferrowyn::sim {
namespace {

using namespace testing;

// Slot 3 holds a template set up by hand (no recorded finger), slot 5 one of finger 40.
BridgeState TwoTemplates() {
  BridgeState state;
  state.slots[3] = {1, 1, 7, {}, 0, {}, kNoFinger};
  state.slots[3].identity.fill(0x33);
  state.slots[5] = {1, 1, 9, {}, 0, {}, 40};
  state.slots[5].identity.fill(0x55);
  return state;
}

// The 42-byte reply: verdict, sub-factor, identity, then the match info
// (slot, score, u32 identification count, lock code, 0).
Bytes Reply(std::uint8_t verdict, std::uint8_t subFactor, std::uint8_t identityFill, std::uint8_t slot,
            std::uint8_t score, std::uint8_t count, std::uint8_t lockCode) {
  Bytes reply{verdict, subFactor};
  reply.resize(34, identityFill);
  reply.insert(reply.end(), {slot, score, count, 0, 0, 0, lockCode, 0});
  return reply;
}

// The refusal: the whole length, with only the verdict "no usable sample".
Bytes Refused() {
  Bytes reply(42, 0);
  reply[0] = 12;
  return reply;
}

struct IdentifyCase {
  const char* name;
  std::function<void(Bridge&)> setup;
  std::optional<Finger> finger;  // none: no sample before the identification
  std::uint8_t lockCode;
  Bytes reply;
  Bytes status;
};

void PrintTo(const IdentifyCase& c, std::ostream* os) { *os << c.name; }

class PlainIdentify : public ::testing::TestWithParam<IdentifyCase> {};

TEST_P(PlainIdentify, AnswersTheFingersTemplate) {
  const IdentifyCase& c = GetParam();
  Bridge bridge(TwoTemplates());
  if (c.setup) c.setup(bridge);
  if (c.finger) Sample(bridge, kIdentifyPurpose, *c.finger);
  // With no sample of a match purpose taken, the device refuses: a host never asks so.
  if (!c.finger) bridge.ExpectViolation(ViolationKind::DeviceState);
  const auto result = Command(bridge, 0x45, 0x22, 0, c.lockCode, 42);
  EXPECT_EQ(result.in, c.reply);
  EXPECT_EQ(result.statusBlock, c.status);
  EXPECT_EQ(bridge.Audit(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Fingers, PlainIdentify,
    ::testing::Values(
        IdentifyCase{"SlotWithoutRecordedFinger", {}, Finger::OfSlot(3), 2, Reply(0, 7, 0x33, 3, 90, 1, 2), Ok()},
        IdentifyCase{"RecordedFinger", {}, Finger::WithNumber(40), 1, Reply(0, 9, 0x55, 5, 90, 1, 1), Ok()},
        IdentifyCase{"UnknownFinger", {}, Finger::Unknown(), 2, Reply(11, 0, 0, 0xFF, 0, 1, 2), Ok()},
        IdentifyCase{"DefaultFingerEnrolledNowhere", {}, Finger{}, 2, Reply(11, 0, 0, 0xFF, 0, 1, 2), Ok()},
        IdentifyCase{"DeletedTemplate", [](Bridge& b) { Command(b, 0x05, 0x0F, 5); }, Finger::WithNumber(40), 2,
                     Reply(11, 0, 0, 0xFF, 0, 1, 2), Ok()},
        IdentifyCase{"AllDeleted", [](Bridge& b) { Command(b, 0x05, 0x0F, 255); }, Finger::OfSlot(3), 2,
                     Reply(11, 0, 0, 0xFF, 0, 1, 2), Ok()},
        IdentifyCase{"NoSample", {}, std::nullopt, 2, Refused(), StatusBytes(0x04)},
        IdentifyCase{"SampleAlreadyMatched",
                     [](Bridge& b) { Identify(b, Finger::OfSlot(3)); }, std::nullopt, 2, Refused(), StatusBytes(0x04)},
        IdentifyCase{"EnrolmentSampleIsNoCandidate",
                     [](Bridge& b) { Command(b, 0x05, 0x20, 0); Sample(b, kEnrolPurpose, Finger::OfSlot(3)); },
                     std::nullopt, 2, Refused(), StatusBytes(0x04)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlainIdentify, EnrolledFingerMatchesItsSlot) {
  BridgeState state;
  state.enrollSamples = 2;
  Bridge bridge(state);
  ASSERT_EQ(Enrol(bridge, 0, SecureId(1), 3, Finger::OfSlot(0)).statusBlock, Ok());
  ASSERT_EQ(Enrol(bridge, 1, SecureId(2), 4).statusBlock, Ok());
  EXPECT_EQ(Identify(bridge, Finger::OfSlot(0)).in.at(0 + 1), 3);
  EXPECT_EQ(Identify(bridge, Finger{}).in.at(1), 4);
  EXPECT_EQ(Identify(bridge, Finger::OfSlot(1)).in.at(1), 4);
}

TEST(PlainIdentify, LockCodeOutsideOneAndTwoIsAViolation) {
  Bridge bridge(TwoTemplates());
  Sample(bridge, kIdentifyPurpose, Finger::OfSlot(3));
  EXPECT_EQ(Command(bridge, 0x45, 0x22, 0, 0, 42).in.at(0), 0);
  ASSERT_EQ(bridge.Violations().size(), 1u);
  EXPECT_EQ(bridge.Violations()[0].kind, ViolationKind::ParameterValue);
}

// A host-bound bridge with two templates of the same finger, committed by host slots 0 and 3.
class HostBound : public ::testing::Test {
 protected:
  HostBound() : bridge_(State()) {}
  static BridgeState State() {
    BridgeState state;
    state.enrollSamples = 1;
    state.SetFeature(kFeatureHostBinding, true);
    return state;
  }
  void SetUp() override {
    ASSERT_EQ(Enrol(bridge_, 1, HostBoundCommit(SecureId(0x10), 0, 0xA0), 2, Finger::WithNumber(9)).statusBlock, Ok());
    ASSERT_EQ(Enrol(bridge_, 4, HostBoundCommit(SecureId(0x40), 3, 0xB3), 5, Finger::WithNumber(9)).statusBlock, Ok());
  }
  void TearDown() override { EXPECT_TRUE(bridge_.Violations().empty()) << FormatViolations(bridge_.Violations()); }
  Bridge bridge_;
};

TEST_F(HostBound, CommitKeepsHostSlotAndHostIdInTheRecord) {
  const auto table = Command(bridge_, 0x45, 0x0E, 0, 0, 520).in;
  ASSERT_EQ(table.size(), 520u);
  const Bytes record4(table.begin() + 4 * 52, table.begin() + 5 * 52);
  EXPECT_EQ(record4, Join({{1, 1, 5}, SecureId(0x40), {3}, Bytes(16, 0xB3)}));
}

TEST_F(HostBound, IdentifySearchesTheTemplatesOfTheHostSlotSent) {
  EXPECT_EQ(Identify(bridge_, Finger::WithNumber(9), 3).in.at(34), 4);  // info byte 0: the slot
  EXPECT_EQ(Identify(bridge_, Finger::WithNumber(9), 0).in.at(34), 1);
  EXPECT_EQ(Identify(bridge_, Finger::WithNumber(9), 7).in.at(0), 11);
}

TEST_F(HostBound, DuplicateCheckSearchesTheTemplatesOfTheHostSlotSent) {
  Command(bridge_, 0x05, 0x20, 6);
  Sample(bridge_, kEnrolPurpose, Finger::WithNumber(9));
  EXPECT_EQ(Command(bridge_, 0x45, 0x10, 0, 3, 34).in.at(1), 5);
  EXPECT_EQ(Command(bridge_, 0x45, 0x10, 0, 0, 34).in.at(1), 2);
  EXPECT_EQ(Command(bridge_, 0x45, 0x10, 0, 2, 34).in.at(0), 1);
}

TEST(HostBoundCommit, ThirtyTwoByteCommitIsRefusedAsABadLength) {
  BridgeState state;
  state.enrollSamples = 1;
  state.SetFeature(kFeatureHostBinding, true);
  Bridge bridge(state);
  // What a plain protocol object sends on a host-bound device.
  EXPECT_EQ(Enrol(bridge, 0, SecureId(1)).statusBlock, StatusBytes(0x03));
  EXPECT_EQ(bridge.State().slots[0], TemplateSlot{});
  ASSERT_EQ(bridge.Violations().size(), 1u);
  EXPECT_EQ(bridge.Violations()[0].kind, ViolationKind::DataLength);
}

// The host-slot choice reads ten 52-byte records whatever the capacity: a smaller table
// comes short, a larger one shows only its first ten records.
struct ChoiceReadCase {
  const char* name;
  std::uint8_t capacity;
  std::size_t delivered;
};

void PrintTo(const ChoiceReadCase& c, std::ostream* os) { *os << c.name; }

class HostSlotChoiceRead : public ::testing::TestWithParam<ChoiceReadCase> {};

TEST_P(HostSlotChoiceRead, DeliversTheTableUpToTheAskedLength) {
  BridgeState state;
  state.SetFeature(kFeatureHostBinding, true);
  state.SetCapacity(GetParam().capacity);
  for (std::size_t i = 0; i < state.slots.size(); ++i) state.slots[i] = {1, 1, 1, {}, static_cast<std::uint8_t>(i), {}};
  Bridge bridge(state);
  const auto table = Command(bridge, 0x45, 0x0E, 0, 0, 520).in;
  ASSERT_EQ(table.size(), GetParam().delivered);
  for (std::size_t i = 0; i < table.size() / 52; ++i) EXPECT_EQ(table[i * 52 + 35], i);
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

INSTANTIATE_TEST_SUITE_P(Capacities, HostSlotChoiceRead,
                         ::testing::Values(ChoiceReadCase{"Five", 5, 260}, ChoiceReadCase{"Ten", 10, 520},
                                           ChoiceReadCase{"Twenty", 20, 520}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrowyn::sim
