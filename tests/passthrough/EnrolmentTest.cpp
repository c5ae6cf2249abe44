// Enrolment through the driver on both kinds of device, in and out of a secure session:
// begin, samples, duplicate check and commit as the device receives them, and what the
// client gets back.
#include "tests/passthrough/DeviceKinds.h"
#include "tests/sim/DeviceSteps.h"

namespace passthrough_test {
namespace {

using ferrowyn::sim::Finger;
using ferrowyn::sim::testing::Join;
using ferrowyn::sim::testing::kEnrolPurpose;
using ferrowyn::sim::testing::SecureId;

// Copies the fixed-size HostId array into a Bytes, so that it can be joined with the other parts
// of the expected commit data.
Bytes HostIdBytes(const CDevProtocol& protocol) { return Bytes(protocol.HostId.begin(), protocol.HostId.end()); }

using Enrolment = OnEachDevice;

// Takes one enrolment from begin to the stored template, comparing at each step what the client
// sent, what the device recorded and what came back. The command differs by session (45/09 or
// 05/20 for begin, 85/0A or 85/21 for commit), the commit data by kind of device.
TEST_P(Enrolment, BeginSamplesAndCommitReachTheDeviceInTheirForm) {
  // Begin on slot 3: the authenticated begin answers the device's nonce.
  const Reply begin = Send(IOCTL_MOC_ENROLL_BEGIN, {3}, Secure() ? 32 : 0);
  ASSERT_EQ(begin.status, STATUS_SUCCESS);
  ASSERT_EQ(Records().size(), 1u);
  const auto beginRecord = Records()[0];
  EXPECT_EQ(beginRecord.Name(), Secure() ? "45/09" : "05/20");
  EXPECT_EQ(beginRecord.block.p2, 3);
  if (Secure()) {
    EXPECT_EQ(begin.information, 32u);
    EXPECT_EQ(begin.output, beginRecord.dataIn);
    // Rules out a nonce of zeros, which would satisfy the two comparisons above just as well.
    EXPECT_NE(begin.output, Bytes(32, 0));
  } else {
    EXPECT_EQ(begin.information, 0u);
  }
  EXPECT_EQ(device_->EnrollActiveFlag, 1u);

  for (int i = 0; i < 2; ++i) {
    Touch(kEnrolPurpose, Finger::WithNumber(7));
    // Cleared after the touch and before each sample, so that Records()[0] is this round's 45/08.
    ClearLog();
    const Reply sample = Send(IOCTL_MOC_ACCEPT_SAMPLE, {kEnrolPurpose}, 9);
    ASSERT_EQ(sample.status, STATUS_SUCCESS);
    EXPECT_EQ(sample.information, 9u);
    ASSERT_EQ(Commands(), std::vector<std::string>{"45/08"});
    EXPECT_EQ(Records()[0].block.p2, kEnrolPurpose);
    EXPECT_EQ(sample.output, Records()[0].dataIn);
    EXPECT_EQ(sample.output[0], 0) << "sample taken";
    // The device's own count runs 1, 2 over the two rounds, which shows that the second sample
    // joined the same enrolment.
    EXPECT_EQ(sample.output[1], i + 1) << "samples counted by the device";
  }

  // Set by hand so that the 0 checked after the commit proves the commit cleared it.
  device_->CaptureStartedFlag.store(1);
  ClearLog();
  const Bytes identity = SecureId(0x40);
  const Reply commit = Send(IOCTL_MOC_ENROLL_COMMIT, Join({{2}, identity}));
  ASSERT_EQ(commit.status, STATUS_SUCCESS);
  EXPECT_EQ(commit.information, 0u);
  ASSERT_EQ(Commands(), std::vector<std::string>{Secure() ? "85/0A" : "85/21"});
  const auto commitRecord = Records()[0];
  // The sub-factor, first byte of the client's input, travels in the command block; only the
  // identity behind it goes out as data.
  EXPECT_EQ(commitRecord.block.p2, 2);
  // A host-bound device gets 49 bytes: the 32-byte identity, one host slot byte and the 16-byte
  // HostId. A plain one gets the identity alone.
  if (HostBound())
    EXPECT_EQ(commitRecord.dataOut, Join({identity, {Protocol().HostSlot}, HostIdBytes(Protocol())}));
  else
    EXPECT_EQ(commitRecord.dataOut, identity);
  EXPECT_EQ(device_->CaptureStartedFlag.load(), 0u);

  // The commit names no slot, so finding the template in slot 3 shows that the device kept the
  // slot given at begin.
  const ferrowyn::sim::TemplateSlot slot = bridge_->State().slots[3];
  EXPECT_EQ(slot.inUse, 1);
  EXPECT_EQ(slot.subFactor, 2);
  EXPECT_EQ(Bytes(slot.identity.begin(), slot.identity.end()), identity);
  if (HostBound()) {
    EXPECT_EQ(slot.hostSlot, Protocol().HostSlot);
    EXPECT_EQ(Bytes(slot.hostId.begin(), slot.hostId.end()), Bytes(kMachineHostId.begin(), kMachineHostId.end()));
  }
}

TEST_P(Enrolment, DuplicateCheckReportsTheSessionAndTheDeviceAnswer) {
  ASSERT_NO_FATAL_FAILURE(EnrolThroughDriver(1, SecureId(0x10), 4, Finger::WithNumber(7)));
  // In a secure session begin must ask for the 32-byte nonce: without an output buffer it would
  // succeed but open no enrolment on the device.
  ASSERT_EQ(Send(IOCTL_MOC_ENROLL_BEGIN, {2}, Secure() ? 32 : 0).status, STATUS_SUCCESS);
  Touch(kEnrolPurpose, Finger::WithNumber(7));
  ASSERT_EQ(Send(IOCTL_MOC_ACCEPT_SAMPLE, {kEnrolPurpose}, 9).output[0], 0);
  EXPECT_EQ(device_->EnrollActiveFlag, 1u);
  ClearLog();

  const Reply reply = Send(IOCTL_MOC_CHECK_DUPLICATE, {}, 35);
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, 35u);
  ASSERT_EQ(Commands(), std::vector<std::string>{"45/10"});
  const auto record = Records()[0];
  const std::uint8_t flag = Secure() ? 1 : 0;
  EXPECT_EQ(record.block.p2, flag);
  EXPECT_EQ(record.block.p3, HostSlotParameter());
  // The driver puts the session flag in front of the device's 34 bytes, which gives the 35
  // reported.
  EXPECT_EQ(reply.output, Join({{flag}, record.dataIn}));
  // After the flag come 0 for a duplicate found, sub-factor 4 and the identity, all as enrolled in
  // slot 1 and not the slot 2 now being filled.
  EXPECT_EQ(reply.output, Join({{flag, 0, 4}, SecureId(0x10)})) << "a duplicate of slot 1";
  EXPECT_EQ(device_->EnrollActiveFlag, 0u);
}

// The same steps with finger 8 instead of 7: the result byte turns to 1, and the sub-factor and
// identity are zeros. Finding no duplicate is still a successful request.
TEST_P(Enrolment, DuplicateCheckOfANewFingerFindsNone) {
  ASSERT_NO_FATAL_FAILURE(EnrolThroughDriver(1, SecureId(0x10), 4, Finger::WithNumber(7)));
  ASSERT_EQ(Send(IOCTL_MOC_ENROLL_BEGIN, {2}, Secure() ? 32 : 0).status, STATUS_SUCCESS);
  Touch(kEnrolPurpose, Finger::WithNumber(8));
  ASSERT_EQ(Send(IOCTL_MOC_ACCEPT_SAMPLE, {kEnrolPurpose}, 9).output[0], 0);
  const Reply reply = Send(IOCTL_MOC_CHECK_DUPLICATE, {}, 35);
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.output, Join({{static_cast<std::uint8_t>(Secure() ? 1 : 0), 1, 0}, Bytes(32, 0)}));
}

INSTANTIATE_ON_EACH_DEVICE(Enrolment);

// In a secure session the engine's plain enrolment begin (no output buffer) reaches no
// device: it follows the authenticated begin, whose enrolment it must not replace.
class SecureSessionBegin : public PassThroughTest {
 protected:
  void SetUp() override {
    PassThroughTest::SetUp();
    // The macro is needed because a fatal assertion inside a helper only returns from that helper;
    // the setup would otherwise carry on without a session.
    ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
    ClearLog();
  }
};

// The plain begin reports success without sending a command. That the samples and the commit still
// work, and fill slot 3, proves the authenticated enrolment stayed open.
TEST_F(SecureSessionBegin, PlainBeginAfterTheAuthenticatedOneKeepsItsEnrolment) {
  ASSERT_EQ(Send(IOCTL_MOC_ENROLL_BEGIN, {3}, 32).status, STATUS_SUCCESS);
  ClearLog();
  const Reply plain = Send(IOCTL_MOC_ENROLL_BEGIN, {3});
  EXPECT_EQ(plain.status, STATUS_SUCCESS);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(device_->EnrollActiveFlag, 1u);
  for (int i = 0; i < 2; ++i) {
    Touch(kEnrolPurpose);
    EXPECT_EQ(Send(IOCTL_MOC_ACCEPT_SAMPLE, {kEnrolPurpose}, 9).output[0], 0);
  }
  EXPECT_EQ(Send(IOCTL_MOC_ENROLL_COMMIT, Join({{1}, SecureId(0x20)})).status, STATUS_SUCCESS);
  EXPECT_EQ(bridge_->State().slots[3].inUse, 1);
}

// The counterpart: with no authenticated begin first, the plain begin's success means nothing to
// the device. The gap shows in the sample's answer, where byte 0 is 7 instead of 0, and becomes a
// failed request only at the commit.
TEST_F(SecureSessionBegin, PlainBeginAloneLeavesTheDeviceWithoutEnrolment) {
  ASSERT_EQ(Send(IOCTL_MOC_ENROLL_BEGIN, {3}).status, STATUS_SUCCESS);
  EXPECT_TRUE(Commands().empty());
  Touch(kEnrolPurpose);
  const Reply sample = Send(IOCTL_MOC_ACCEPT_SAMPLE, {kEnrolPurpose}, 9);
  ASSERT_EQ(sample.status, STATUS_SUCCESS) << "the sample's status byte is not tested";
  EXPECT_EQ(sample.output[0], 7) << "the device has no enrolment open";
  ClearLog();
  const Reply commit = Send(IOCTL_MOC_ENROLL_COMMIT, Join({{1}, SecureId(0x20)}));
  EXPECT_EQ(commit.status, STATUS_DATA_ERROR);
  EXPECT_EQ(TracedErrorCodes(), std::vector<ULONG>{Code(0x05, 5, 23)});
}

// An output buffer that cannot be retrieved is no plain begin: the request fails, nothing
// is sent and no enrolment is marked active.
TEST_F(SecureSessionBegin, AnOutputBufferThatCannotBeRetrievedFailsTheBegin) {
  ferrowyn::faults::Arm("WdfRequestRetrieveOutputBuffer", {.value = STATUS_INSUFFICIENT_RESOURCES, .count = 0});
  const Reply begin = Send(IOCTL_MOC_ENROLL_BEGIN, {3}, 32);
  ferrowyn::faults::Disarm("WdfRequestRetrieveOutputBuffer");
  EXPECT_FALSE(NT_SUCCESS(begin.status));
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(device_->EnrollActiveFlag, 0u);
}

}  // namespace
}  // namespace passthrough_test
