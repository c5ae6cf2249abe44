// Identification through the driver on both kinds of device, in and out of a secure session,
// and the lock code both forms send.
#include <functional>

#include "platform/win32/SystemConfig.h"
#include "sdcp/Sdcp.h"
#include "tests/passthrough/DeviceKinds.h"
#include "tests/sim/DeviceSteps.h"

namespace passthrough_test {
namespace {

using ferrowyn::sim::Finger;
using ferrowyn::sim::testing::Join;
using ferrowyn::sim::testing::kIdentifyPurpose;
using ferrowyn::sim::testing::SecureId;

using Identification = OnEachDevice;

// Enrols finger 9 with sub-factor 5, touches it again and identifies. A sample has to be accepted
// between touch and identify, since the identify itself carries no finger data. The client asks
// for 74 bytes in both kinds of session, but the two forms fill them differently.
TEST_P(Identification, MatchesTheTouchedFingerAndRelaysTheDeviceAnswer) {
  ASSERT_NO_FATAL_FAILURE(EnrolThroughDriver(3, SecureId(0x40), 5, Finger::WithNumber(9)));
  Touch(kIdentifyPurpose, Finger::WithNumber(9));
  ASSERT_EQ(Send(IOCTL_MOC_ACCEPT_SAMPLE, {kIdentifyPurpose}, 9).output[0], 0);
  ClearLog();

  const Bytes nonce = SecureId(0xA0);
  const Reply reply = Secure() ? Send(IOCTL_MOC_IDENTIFY, nonce, 74) : Send(IOCTL_MOC_IDENTIFY, {}, 74);
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, 74u);

  // The secure identify is two commands: 85/0B hands the nonce to the device and 45/0C fetches the
  // result, which fills all 74 bytes.
  if (Secure()) {
    const auto sent = RecordsOf("85/0B");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].dataOut, nonce);
    const auto result = RecordsOf("45/0C");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].block.p2, HostSlotParameter());
    EXPECT_EQ(result[0].block.p3, 2) << "unlocked console";
    EXPECT_EQ(reply.output, result[0].dataIn);
    // The authentication value is the device's MAC over nonce and identity, under the
    // session keys: the driver relays it untouched.
    Bytes mac(32);
    const Bytes identity = SecureId(0x40);
    SdcpMacIdentify(keys_.MacKey, nonce.data(), 32, identity.data(), 32, mac.data(), 32);
    // The first 66 bytes are the match result 0, sub-factor 5, the 32-byte identity and the
    // 32-byte MAC. The remaining 8 are covered by the comparison with the device's answer above.
    EXPECT_EQ(Join({{0, 5}, identity, mac}), Bytes(reply.output.begin(), reply.output.begin() + 66));
  } else {
    // The plain identify is a single command without a nonce, and its answer holds no MAC to
    // check.
    const auto result = RecordsOf("45/22");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].block.p2, HostSlotParameter());
    EXPECT_EQ(result[0].block.p3, 2) << "unlocked console";
    // The device's 42 bytes, then zeros up to the 74 reported.
    EXPECT_EQ(reply.output, Join({result[0].dataIn, Bytes(32, 0)}));
    // Result 0, sub-factor 5 and the identity make 34 bytes; the rest of the 42 is compared only
    // with what the device sent.
    EXPECT_EQ(Bytes(reply.output.begin(), reply.output.begin() + 34), Join({{0, 5}, SecureId(0x40)}));
  }
}

// No match is an answer, not a failure: the request succeeds and the first output byte is 11 where
// a match has 0.
TEST_P(Identification, UnknownFingerIsNoMatch) {
  ASSERT_NO_FATAL_FAILURE(EnrolThroughDriver(3, SecureId(0x40), 5, Finger::WithNumber(9)));
  Touch(kIdentifyPurpose, Finger::Unknown());
  ASSERT_EQ(Send(IOCTL_MOC_ACCEPT_SAMPLE, {kIdentifyPurpose}, 9).output[0], 0);
  const Reply reply = Secure() ? Send(IOCTL_MOC_IDENTIFY, SecureId(0xA0), 74) : Send(IOCTL_MOC_IDENTIFY, {}, 74);
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.output[0], 11);
}

INSTANTIATE_ON_EACH_DEVICE(Identification);

// The lock code follows the console session's lock state, asked anew at each identify.
struct LockCase {
  const char* name;
  // Runs inside the test body, after the fixture's bring-up, so the console state it sets applies
  // to the identify alone.
  std::function<void()> arrange;
  std::uint8_t lockCode;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

// Only a session positively reported as locked gives code 1. An unknown state, a failed query, a
// missing console session or an unusable answer falls back to 2, the code for unlocked.
const LockCase kLockCases[] = {
    {"Locked", [] { ferrowyn::win32::SetConsoleLockState(WTS_SESSIONSTATE_LOCK); }, 1},
    {"Unlocked", [] { ferrowyn::win32::SetConsoleLockState(WTS_SESSIONSTATE_UNLOCK); }, 2},
    {"Unknown", [] { ferrowyn::win32::SetConsoleLockState(WTS_SESSIONSTATE_UNKNOWN); }, 2},
    {"QueryFails", [] { ferrowyn::faults::Arm("WTSQuerySessionInformationW", {.value = 5, .count = 0}); }, 2},
    {"NoConsoleSession", [] { ferrowyn::win32::SetConsoleSession(WTS_NO_CONSOLE_SESSION); }, 2},
    {"AnswerOfAnotherLevel",
     [] {
       // The lock state is set first in this case and the two after it, so that a driver reading
       // the answer without checking its level, size or buffer could end up with 1 instead of the
       // expected 2.
       ferrowyn::win32::SetConsoleLockState(WTS_SESSIONSTATE_LOCK);
       ferrowyn::win32::SetWtsQueryAnswer(ferrowyn::win32::WtsQueryAnswer::OtherLevel, 2);
     },
     2},
    {"AnswerWithoutBytes",
     [] {
       ferrowyn::win32::SetConsoleLockState(WTS_SESSIONSTATE_LOCK);
       ferrowyn::win32::SetWtsQueryAnswer(ferrowyn::win32::WtsQueryAnswer::ZeroBytes);
     },
     2},
    {"AnswerWithoutBuffer",
     [] {
       ferrowyn::win32::SetConsoleLockState(WTS_SESSIONSTATE_LOCK);
       ferrowyn::win32::SetWtsQueryAnswer(ferrowyn::win32::WtsQueryAnswer::NoBuffer);
     },
     2},
};

class LockCode : public PassThroughTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockCode, GoesWithThePlainIdentify) {
  GetParam().arrange();
  PrepareDeviceFor(IOCTL_MOC_IDENTIFY);
  ASSERT_EQ(Send(IOCTL_MOC_IDENTIFY, {}, 42).status, STATUS_SUCCESS);
  const auto result = RecordsOf("45/22");
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].block.p3, GetParam().lockCode);
  EXPECT_EQ(ferrowyn::win32::WtsOutstandingBufferCount(), 0u) << "every answer is given back";
}

TEST_P(LockCode, GoesWithTheSecureIdentify) {
  ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
  GetParam().arrange();
  PrepareDeviceFor(IOCTL_MOC_IDENTIFY);
  ClearLog();
  ASSERT_EQ(Send(IOCTL_MOC_IDENTIFY, SecureId(1), 74).status, STATUS_SUCCESS);
  const auto result = RecordsOf("45/0C");
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].block.p3, GetParam().lockCode);
}

// Each case runs once for every LockCode test, so both forms of identify are held to the same
// table.
INSTANTIATE_TEST_SUITE_P(ConsoleStates, LockCode, ::testing::ValuesIn(kLockCases),
                         [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace passthrough_test
