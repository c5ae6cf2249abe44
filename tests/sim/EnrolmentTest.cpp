// Enrolment on the bridge: a begun enrolment counts its samples down, refuses a sample of
// another finger, commits only when complete and writes the slot as the table then shows
// it; the duplicate check finds the enrolment's finger in a used slot; a committed identity
// gets its kind, and with hashed identities the table shows the digest of a secure one.
#include <mbedtls/sha256.h>

#include <gtest/gtest.h>

#include "sim/Templates.h"
#include "tests/sim/DeviceSteps.h"

namespace ferrowyn::sim {
namespace {

using namespace testing;

// A small sample count lets a test complete an enrolment in a few steps instead of the default
// twelve.
BridgeState WithSamples(std::uint8_t samples) {
  BridgeState state;
  state.enrollSamples = samples;
  return state;
}

// Reads the whole table over 45/0E and cuts out one slot, so the test sees what a host sees, which
// can differ from the state when identities are hashed. The record size follows the feature bits.
// The slot must be below the capacity and the read must succeed, or the iterators would leave the
// reply.
Bytes Record(Bridge& bridge, std::uint8_t slot) {
  const std::size_t size = bridge.State().RecordSize();
  const auto table = Command(bridge, 0x45, 0x0E, 0, 0, static_cast<std::uint16_t>(size * bridge.State().capacity)).in;
  return Bytes(table.begin() + static_cast<std::ptrdiff_t>(slot * size),
               table.begin() + static_cast<std::ptrdiff_t>((slot + 1) * size));
}

class EnrolmentTest : public ::testing::Test {
 protected:
  // Runs after each TEST_F, even one stopped by a failed ASSERT. Tests written with plain TEST do
  // not get this check.
  void TearDown() override { EXPECT_TRUE(bridge_.Violations().empty()) << FormatViolations(bridge_.Violations()); }
  Bridge bridge_{WithSamples(3)};
};

TEST_F(EnrolmentTest, SamplesCountDownAndTheCommitWritesTheSlot) {
  ASSERT_EQ(Command(bridge_, 0x05, 0x20, 2).statusBlock, Ok());
  // Sample value: collected, still needed, quality, coverage, samples since power-up.
  EXPECT_EQ(Sample(bridge_, kEnrolPurpose).in, (Bytes{0, 1, 2, 80, 100, 1, 0, 0, 0}));
  EXPECT_EQ(Sample(bridge_, kEnrolPurpose).in, (Bytes{0, 2, 1, 80, 100, 2, 0, 0, 0}));
  const Bytes identity = SecureId(0x40);
  // The early commit is refused with 0x06 but leaves the enrolment open with its samples, so the
  // next sample counts as the third.
  EXPECT_EQ(Command(bridge_, 0x85, 0x21, 5, 0, 32, identity).statusBlock, StatusBytes(0x06));  // one missing
  EXPECT_EQ(Sample(bridge_, kEnrolPurpose).in, (Bytes{0, 3, 0, 80, 100, 3, 0, 0, 0}));
  // A sample beyond the required three is accepted while collected stays 3 and needed stays 0;
  // only the count since power-up moves on, to 4.
  EXPECT_EQ(Sample(bridge_, kEnrolPurpose).in, (Bytes{0, 3, 0, 80, 100, 4, 0, 0, 0}));  // taken, not counted
  EXPECT_EQ(Command(bridge_, 0x85, 0x21, 5, 0, 32, identity).statusBlock, Ok());

  EXPECT_EQ(Record(bridge_, 2), Join({{1, kKindSecureId, 5}, identity}));
  EXPECT_EQ(bridge_.State().slots[2].finger, kDefaultFinger);
  // The commit closed the enrolment.
  EXPECT_FALSE(bridge_.Activity().enrol.open);
  // With no enrolment open the same commit now gets 0x04, unlike the 0x06 of an incomplete one.
  EXPECT_EQ(Command(bridge_, 0x85, 0x21, 5, 0, 32, identity).statusBlock, StatusBytes(0x04));
}

TEST_F(EnrolmentTest, SampleOfAnotherFingerIsRefusedAndNotCounted) {
  Command(bridge_, 0x05, 0x20, 0);
  EXPECT_EQ(Sample(bridge_, kEnrolPurpose, Finger::WithNumber(7)).in.at(1), 1);
  const auto other = Sample(bridge_, kEnrolPurpose, Finger::WithNumber(8));
  // The verdict is 10 and the progress stays at one collected and two needed, yet the count since
  // power-up rises to 2 because the refused sample was still taken.
  EXPECT_EQ(other.in, (Bytes{10, 1, 2, 80, 100, 2, 0, 0, 0}));
  EXPECT_EQ(other.statusBlock, StatusBytes(0x01));
  // The first sample binds the enrolment to its finger, and the refused one does not replace it.
  EXPECT_EQ(bridge_.Activity().enrol.finger, 7u);
}

// The touch itself works and counts as one sample since power-up; what is refused is accepting it
// with the enrolment purpose.
TEST_F(EnrolmentTest, EnrolmentSampleWithoutEnrolmentIsRefused) {
  const auto result = Sample(bridge_, kEnrolPurpose);
  EXPECT_EQ(result.in, (Bytes{7, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(result.statusBlock, StatusBytes(0x04));
}

// With this behaviour switched on, the sample that the test above sees refused opens an enrolment
// itself. Slot 0 is marked used so that the expected slot 1 shows a search, not a default.
TEST(Enrolment, AutoOpenedEnrolmentTakesTheFirstFreeSlot) {
  BridgeConfig config{.state = WithSamples(3)};
  config.behaviour.autoOpenEnrolment = true;
  config.state.slots[0].inUse = 1;
  Bridge bridge(config);
  EXPECT_EQ(Sample(bridge, kEnrolPurpose).in.at(1), 1);
  EXPECT_TRUE(bridge.Activity().enrol.open);
  EXPECT_EQ(bridge.Activity().enrol.slot, 1);
}

// On a host-bound device the commit's host slot is the one the table gave the host when it
// came up: another host's record holds 3, so a new host takes 4; this host keeps its own.
TEST(Enrolment, HostBoundCommitCarriesTheHostSlotTheTableGave) {
  struct Case {
    std::uint8_t hostIdByte;
    std::uint8_t hostSlot;
    bool breach;
  };
  for (const Case c : {Case{0xAA, 4, false}, Case{0xAA, 7, true}, Case{0xCD, 3, false}, Case{0xCD, 4, true}}) {
    BridgeState state = WithSamples(1);
    state.SetFeature(kFeatureHostBinding, true);
    state.slots[0].inUse = 1;
    state.slots[0].hostSlot = 3;
    state.slots[0].hostId.fill(0xCD);
    Bridge bridge(state);
    std::array<std::uint8_t, 8> block{};
    bridge.ControlTransfer({0xC0, kRequestDeviceInfo, 13, 0, 8}, block, 5000);
    Command(bridge, 0x45, 0x0E, 0, 0, 520);
    EXPECT_EQ(Enrol(bridge, 5, HostBoundCommit(SecureId(1), c.hostSlot, c.hostIdByte)).statusBlock, Ok());
    const auto violations = bridge.Violations();
    ASSERT_EQ(violations.size(), c.breach ? 1u : 0u) << FormatViolations(violations);
    if (c.breach) EXPECT_EQ(violations[0].kind, ViolationKind::HostSlot);
  }
}

// The sample taken for slot 0 is dropped: after the second begin the collected count is 0 again.
TEST_F(EnrolmentTest, BeginOnAnotherSlotReplacesTheOpenEnrolment) {
  Command(bridge_, 0x05, 0x20, 0);
  Sample(bridge_, kEnrolPurpose);
  ASSERT_EQ(Command(bridge_, 0x05, 0x20, 4).statusBlock, Ok());
  EXPECT_EQ(bridge_.Activity().enrol.slot, 4);
  EXPECT_EQ(bridge_.Activity().enrol.collected, 0);
}

// 45/10 after a sample of the enrolment: the flag of byte 2 changes nothing on the device.
struct DuplicateCase {
  const char* name;
  Finger finger;  // of the enrolment's sample; none when the enrolment has no sample
  bool sampled;
  std::uint8_t flag;
  // May be shorter than three bytes; the test pads it with zeros to the full reply.
  Bytes head;  // bytes 0..2 of the reply
  bool identityFollows;
  Bytes status;
};

void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

class DuplicateCheck : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateCheck, AnswersTheSlotHoldingTheFinger) {
  const DuplicateCase& c = GetParam();
  Bridge bridge(WithSamples(2));
  const Bytes identity = SecureId(0x10);
  ASSERT_EQ(Enrol(bridge, 0, identity, 6, Finger::WithNumber(31)).statusBlock, Ok());
  Command(bridge, 0x05, 0x20, 1);
  if (c.sampled) Sample(bridge, kEnrolPurpose, c.finger);
  // Before the enrolment's samples the device refuses: a host never asks so.
  if (!c.sampled) bridge.ExpectViolation(ViolationKind::DeviceState);
  const auto result = Command(bridge, 0x45, 0x10, c.flag, 0, 34);
  Bytes expected = c.head;
  expected.resize(34, 0);
  if (c.identityFollows) std::copy(identity.begin(), identity.end(), expected.begin() + 2);
  EXPECT_EQ(result.in, expected);
  EXPECT_EQ(result.statusBlock, c.status);
  EXPECT_TRUE(bridge.Activity().enrol.open);  // the check closes nothing
  EXPECT_EQ(bridge.Audit(), "");
}

// Each finger is tried with both flag values and must give the same answer. Without a sample the
// head is that of a miss, so only status 0x04 tells the two apart.
INSTANTIATE_TEST_SUITE_P(
    Flags, DuplicateCheck,
    ::testing::Values(DuplicateCase{"PlainDuplicate", Finger::WithNumber(31), true, 0, {0, 6}, true, Ok()},
                      DuplicateCase{"SecureDuplicate", Finger::WithNumber(31), true, 1, {0, 6}, true, Ok()},
                      DuplicateCase{"PlainNone", Finger::Unknown(), true, 0, {1}, false, Ok()},
                      DuplicateCase{"SecureNone", Finger::Unknown(), true, 1, {1}, false, Ok()},
                      DuplicateCase{"NoSampleYet", {}, false, 0, {1}, false, StatusBytes(0x04)}),
    [](const auto& info) { return std::string(info.param.name); });

struct KindCase {
  const char* name;
  Bytes identity;
  std::uint8_t kind;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class IdentityKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(IdentityKind, FollowsTheCommittedBytes) {
  const KindCase& c = GetParam();
  Bytes identity = c.identity;
  // The fixed-extent span requires exactly 32 bytes. The zero padding also matters to the result,
  // since the bytes behind a short identity influence its kind.
  identity.resize(32, 0);
  EXPECT_EQ(ClassifyIdentity(std::span<const std::uint8_t, 32>(identity.data(), 32)), c.kind);
}

// A SID takes 8 bytes plus 4 for each sub-authority. One sub-authority ends at byte 12, so the
// trailing 9 makes that case a secure identifier, while the five-part SID ends at 28 with zeros
// behind it. The GUID is 16 bytes followed by zeros, and all zeros count as an account SID.
INSTANTIATE_TEST_SUITE_P(
    Identities, IdentityKind,
    ::testing::Values(
        KindCase{"Wildcard", {}, kKindAccountSid},
        // S-1-5-21-a-b-c-d: revision 1, five sub-authorities, 28 bytes.
        KindCase{"AccountSid",
                 {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xE9, 3},
                 kKindAccountSid},
        KindCase{"SidWithBytesPastItsEnd",
                 {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9},
                 kKindSecureId},
        KindCase{"Guid", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 1, 2, 3, 4, 5, 6, 7, 8}, kKindGuid},
        KindCase{"SecureIdentifier", SecureId(0x80), kKindSecureId}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Enrolment, HashedIdentityShowsTheDigestInTheTableAndMatchesAnswerTheRawBytes) {
  BridgeState state = WithSamples(1);
  state.SetFeature(kFeatureHashedIdentity, true);
  Bridge bridge(state);
  const Bytes identity = SecureId(0x21);
  ASSERT_EQ(Enrol(bridge, 3, identity, 2).statusBlock, Ok());
  Bytes digest(32);
  // The last argument 0 selects SHA-256; 1 would give SHA-224.
  mbedtls_sha256(identity.data(), identity.size(), digest.data(), 0);
  EXPECT_EQ(Record(bridge, 3), Join({{1, kKindSecureId, 2}, digest}));
  // The device state keeps the raw identity and only the table read shows the digest, which is why
  // the match below can return the original bytes.
  const auto kept = bridge.State().slots[3].identity;
  EXPECT_EQ(Bytes(kept.begin(), kept.end()), identity);

  const auto match = Identify(bridge, Finger::OfSlot(3));
  EXPECT_EQ(Bytes(match.in.begin() + 2, match.in.begin() + 34), identity);
}

// The feature hashes by kind: this 12-byte SID, padded with zeros to 32, is classified as an
// account SID and appears unchanged in the table.
TEST(Enrolment, HashedIdentityLeavesAnAccountSidRaw) {
  BridgeState state = WithSamples(1);
  state.SetFeature(kFeatureHashedIdentity, true);
  Bridge bridge(state);
  Bytes sid{1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  sid.resize(32, 0);
  ASSERT_EQ(Enrol(bridge, 0, sid, 2).statusBlock, Ok());
  EXPECT_EQ(Record(bridge, 0), Join({{1, kKindAccountSid, 2}, sid}));
}

}  // namespace
}  // namespace ferrowyn::sim
