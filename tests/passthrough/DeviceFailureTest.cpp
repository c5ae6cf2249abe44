// Device failures under the pass-through handlers: the request completes with the failed
// step's status and no information, and the DeviceErrorCode of the command, the step and
// the status reaches the trace. The commands whose verdict is in their answer succeed
// whatever their status byte says, but never on an answer that did not arrive whole.
#include <optional>

#include "tests/passthrough/PassThroughFixture.h"

namespace passthrough_test {
namespace {

using ferrowyn::sim::Fault;
using ferrowyn::sim::FaultPhase;

// Where a case's request input comes from. Given takes the bytes in the table; Connect and
// Reconnect are built in the test body, because they need the fixture's secureHost_, which does
// not exist when the static table is filled.
enum class Input { Given, Connect, Reconnect };

// One request with the failure it meets and the outcome expected. The outcome has two forms,
// chosen by traced: a success fills the whole output buffer and traces nothing, a failure returns
// no information and traces exactly one code.
struct FailureCase {
  const char* name;
  ULONG code;
  // The test connects securely before the request. Both Reconnect cases set this, since they
  // resume a session that must already exist.
  bool secure;
  Bytes input;
  // Size of the output buffer, and for a success also the information count expected back.
  std::size_t output;
  std::optional<Fault> fault;  // none: the device fails by itself
  NTSTATUS status;
  ULONG traced;  // the DeviceErrorCode, 0 for a success
  Input kind = Input::Given;
  const char* notSent = nullptr;  // a command that must not follow the failure
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of a dump of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// A well-formed commit: one sub-factor byte and a 32-byte identity. Its size passes the driver's
// check, so without an open enrolment the refusal comes from the device.
const Bytes kCommit(33, 0x11);
const Bytes kNonce(32, 0x22);

// The middle argument of Code follows the step that failed: 2 for the command block, 3 for the
// data, 4 for the status phase and 5 for a status byte that reports failure. The last follows the
// NTSTATUS. DeleteBlockTimeout, for example, times out in the block and expects Code(0x10, 2,
// 121), while DeleteStatusByte gets through the exchange and expects Code(0x10, 5, 23). The first
// differs between the plain and secure forms of a request: begin has 0x08 and 0x04, commit 0x09
// and 0x05.
const FailureCase kFailures[] = {
    {"DeleteStatusByte",
     IOCTL_MOC_DELETE_TEMPLATE,
     false,
     {4},
     0,
     Fault::FailedStatus(3, 0x04030201).AtCommand(0x05, 0x0F),
     STATUS_DATA_ERROR,
     Code(0x10, 5, 23)},
    {"DeleteBlockTimeout",
     IOCTL_MOC_DELETE_TEMPLATE,
     false,
     {4},
     0,
     Fault::Timeout().AtCommand(0x05, 0x0F).InPhase(FaultPhase::Block),
     STATUS_IO_TIMEOUT,
     Code(0x10, 2, 121)},
    {"TableDataStall",
     IOCTL_MOC_READ_TEMPLATES,
     false,
     {},
     350,
     Fault::Stall().AtCommand(0x45, 0x0E).InPhase(FaultPhase::Data),
     STATUS_UNSUCCESSFUL,
     Code(0x11, 3, 31)},
    {"TableStatusTimeout",
     IOCTL_MOC_READ_TEMPLATES,
     false,
     {},
     350,
     Fault::Timeout().AtCommand(0x45, 0x0E).InPhase(FaultPhase::Status),
     STATUS_IO_TIMEOUT,
     Code(0x11, 4, 121)},
    {"SampleShortAnswer",
     IOCTL_MOC_ACCEPT_SAMPLE,
     false,
     {1},
     9,
     Fault::ShortRead(5).AtCommand(0x45, 0x08),
     STATUS_INFO_LENGTH_MISMATCH,
     Code(0x0E, 3, 24)},
    {"SampleStatusByteIsNotTested",
     IOCTL_MOC_ACCEPT_SAMPLE,
     false,
     {1},
     9,
     Fault::FailedStatus(4).AtCommand(0x45, 0x08),
     STATUS_SUCCESS,
     0},
    {"IdentifyEmptyAnswer",
     IOCTL_MOC_IDENTIFY,
     false,
     {},
     42,
     Fault::EmptyRead().AtCommand(0x45, 0x22),
     STATUS_INFO_LENGTH_MISMATCH,
     Code(0x0A, 3, 24)},
    {"IdentifyStatusByteIsNotTested",
     IOCTL_MOC_IDENTIFY,
     false,
     {},
     42,
     Fault::FailedStatus(9).AtCommand(0x45, 0x22),
     STATUS_SUCCESS,
     0},
    {"DuplicateShortAnswer",
     IOCTL_MOC_CHECK_DUPLICATE,
     false,
     {},
     35,
     Fault::ShortRead(1).AtCommand(0x45, 0x10),
     STATUS_INFO_LENGTH_MISMATCH,
     Code(0x0F, 3, 24)},
    {"DuplicateStatusByteIsNotTested",
     IOCTL_MOC_CHECK_DUPLICATE,
     false,
     {},
     35,
     Fault::FailedStatus(6).AtCommand(0x45, 0x10),
     STATUS_SUCCESS,
     0},
    {"DuplicateStatusTimeout",
     IOCTL_MOC_CHECK_DUPLICATE,
     false,
     {},
     35,
     Fault::Timeout().AtCommand(0x45, 0x10).InPhase(FaultPhase::Status),
     STATUS_IO_TIMEOUT,
     Code(0x0F, 4, 121)},
    {"BeginStatusByte",
     IOCTL_MOC_ENROLL_BEGIN,
     false,
     {4},
     0,
     Fault::FailedStatus(2).AtCommand(0x05, 0x20),
     STATUS_DATA_ERROR,
     Code(0x08, 5, 23)},
    {"BeginOfASlotBeyondTheTable",
     IOCTL_MOC_ENROLL_BEGIN,
     false,
     {10},
     0,
     std::nullopt,
     STATUS_DATA_ERROR,
     Code(0x08, 5, 23)},
    {"CommitWithoutEnrolment", IOCTL_MOC_ENROLL_COMMIT, false, kCommit, 0, std::nullopt, STATUS_DATA_ERROR,
     Code(0x09, 5, 23)},
    {"ConnectRefused",
     IOCTL_MOC_CONNECT_SECURE,
     false,
     {},
     1206,
     Fault::FailedStatus(2).AtCommand(0x85, 0x01),
     STATUS_DATA_ERROR,
     Code(0x00, 5, 23),
     Input::Connect,
     "45/02"},
    {"ConnectAnswerTimeout",
     IOCTL_MOC_CONNECT_SECURE,
     false,
     {},
     1206,
     Fault::Timeout().AtCommand(0x45, 0x02).InPhase(FaultPhase::Data),
     STATUS_IO_TIMEOUT,
     Code(0x01, 3, 121),
     Input::Connect},
    {"ReconnectBlockTimeout",
     IOCTL_MOC_CONNECT_SECURE,
     true,
     {},
     34,
     Fault::Timeout().AtCommand(0x85, 0x03).InPhase(FaultPhase::Block),
     STATUS_IO_TIMEOUT,
     Code(0x02, 2, 121),
     Input::Reconnect,
     "45/04"},
    {"ReconnectAnswerStatusByte",
     IOCTL_MOC_CONNECT_SECURE,
     true,
     {},
     34,
     Fault::FailedStatus(4).AtCommand(0x45, 0x04),
     STATUS_DATA_ERROR,
     Code(0x03, 5, 23),
     Input::Reconnect},
    {"SecureBeginStatusByte",
     IOCTL_MOC_ENROLL_BEGIN,
     true,
     {4},
     32,
     Fault::FailedStatus(5).AtCommand(0x45, 0x09),
     STATUS_DATA_ERROR,
     Code(0x04, 5, 23)},
    {"SecureCommitWithoutEnrolment", IOCTL_MOC_ENROLL_COMMIT, true, kCommit, 0, std::nullopt, STATUS_DATA_ERROR,
     Code(0x05, 5, 23)},
    {"SecureIdentifyNonceRefused", IOCTL_MOC_IDENTIFY, true, kNonce, 74, Fault::FailedStatus(7).AtCommand(0x85, 0x0B),
     STATUS_DATA_ERROR, Code(0x06, 5, 23), Input::Given, "45/0C"},
    {"SecureIdentifyResultTimeout", IOCTL_MOC_IDENTIFY, true, kNonce, 74,
     Fault::Timeout().AtCommand(0x45, 0x0C).InPhase(FaultPhase::Data), STATUS_IO_TIMEOUT, Code(0x07, 3, 121)},
    {"SecureIdentifyStatusByteIsNotTested", IOCTL_MOC_IDENTIFY, true, kNonce, 74,
     Fault::FailedStatus(4).AtCommand(0x45, 0x0C), STATUS_SUCCESS, 0},
};

class DeviceFailure : public PassThroughTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DeviceFailure, CompletesWithTheStepStatusAndTracesItsCode) {
  const FailureCase& c = GetParam();
  if (c.secure) ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
  PrepareDeviceFor(c.code, c.input.empty() ? ferrowyn::sim::testing::kEnrolPurpose : c.input[0]);
  ClearLog();
  if (c.fault) ASSERT_TRUE(bridge_->Inject(*c.fault));

  const Bytes input = c.kind == Input::Connect     ? ConnectInput(secureHost_, 0)
                      : c.kind == Input::Reconnect ? ConnectInput(secureHost_, 1, 40)
                                                   : c.input;
  const Reply reply = Send(c.code, input, c.output);
  EXPECT_EQ(reply.status, c.status);
  if (c.traced == 0) {
    EXPECT_EQ(reply.information, c.output);
    EXPECT_TRUE(TracedErrorCodes().empty());
  } else {
    EXPECT_EQ(reply.information, 0u);
    EXPECT_EQ(reply.output, Bytes(c.output, kUntouched)) << "a failed request returns nothing";
    EXPECT_EQ(TracedErrorCodes(), std::vector<ULONG>{c.traced});
  }
  if (c.notSent != nullptr) EXPECT_TRUE(RecordsOf(c.notSent).empty());
  if (c.fault) EXPECT_EQ(bridge_->UnfiredFaults(), 0u);
}

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Commands, DeviceFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

// After a failed exchange the next request starts afresh: the pipe was reset and the device
// answers as before.
TEST_F(PassThroughTest, NextRequestAfterAFailureGoesThrough) {
  bridge_->Inject(Fault::Stall().AtCommand(0x45, 0x0E));
  EXPECT_EQ(Send(IOCTL_MOC_READ_TEMPLATES, {}, 350).status, STATUS_UNSUCCESSFUL);
  const Reply again = Send(IOCTL_MOC_READ_TEMPLATES, {}, 350);
  EXPECT_EQ(again.status, STATUS_SUCCESS);
  // An empty table reads as zeros. They differ from the kUntouched fill, so the second request
  // really did write the buffer.
  EXPECT_EQ(again.output, Bytes(350, 0));
}

}  // namespace
}  // namespace passthrough_test
