// The size tests of every pass-through handler, around each bound: no buffer, one byte
// short, exact, one byte long. A refused size completes with STATUS_INVALID_PARAMETER,
// writes nothing back, sends nothing and traces the handler's error id with step 1; an
// accepted one reaches the bridge with the handler's first command.
#include <algorithm>

#include "tests/passthrough/PassThroughFixture.h"

namespace passthrough_test {
namespace {

enum class Mode { Plain, Secure };

struct SizeCase {
  const char* name;
  ULONG code;
  Mode mode;
  std::size_t input;
  std::size_t output;
  const char* command;          // the handler's first command; null when the size is refused
  std::uint8_t errorId;         // of the refusal
  USHORT flags = 0;             // connect rows: Flags of ConnectSecureInput
  bool answeredAtOnce = false;  // accepted without any command
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

constexpr Mode P = Mode::Plain;
constexpr Mode S = Mode::Secure;

const SizeCase kCases[] = {
    // Secure connection: at least 8 input and 4 output bytes; 40 for a reconnect (Flags 1), 105 else.
    {"ConnectNoInput", IOCTL_MOC_CONNECT_SECURE, P, 0, 1206, nullptr, 0x00},
    {"ConnectInput7", IOCTL_MOC_CONNECT_SECURE, P, 7, 1206, nullptr, 0x00},
    {"ReconnectInput8", IOCTL_MOC_CONNECT_SECURE, P, 8, 34, nullptr, 0x00, 1},
    {"ReconnectInput39", IOCTL_MOC_CONNECT_SECURE, P, 39, 34, nullptr, 0x00, 1},
    {"ReconnectInput40", IOCTL_MOC_CONNECT_SECURE, P, 40, 34, "85/03", 0x00, 1},
    {"ReconnectInput41", IOCTL_MOC_CONNECT_SECURE, P, 41, 34, "85/03", 0x00, 1},
    {"ConnectInput104", IOCTL_MOC_CONNECT_SECURE, P, 104, 1206, nullptr, 0x00},
    {"ConnectInput105", IOCTL_MOC_CONNECT_SECURE, P, 105, 1206, "85/01", 0x00},
    {"ConnectFlags2Input106", IOCTL_MOC_CONNECT_SECURE, P, 106, 1206, "85/01", 0x00, 2},
    {"ConnectFlags2Input104", IOCTL_MOC_CONNECT_SECURE, P, 104, 1206, nullptr, 0x00, 2},
    {"ConnectNoOutput", IOCTL_MOC_CONNECT_SECURE, P, 105, 0, nullptr, 0x00},
    {"ConnectOutput3", IOCTL_MOC_CONNECT_SECURE, P, 105, 3, nullptr, 0x00},
    {"ConnectOutput4", IOCTL_MOC_CONNECT_SECURE, P, 105, 4, "85/01", 0x00},
    {"ConnectOutput5", IOCTL_MOC_CONNECT_SECURE, P, 105, 5, "85/01", 0x00},
    {"ConnectOutput65535", IOCTL_MOC_CONNECT_SECURE, P, 105, 65535, "85/01", 0x00},
    {"ConnectOutput65536", IOCTL_MOC_CONNECT_SECURE, P, 105, 65536, nullptr, 0x00},

    // Secure enrolment begin: no output at all is answered at once; else 32 out and an input byte.
    {"SecureBeginNoOutput", IOCTL_MOC_ENROLL_BEGIN, S, 1, 0, nullptr, 0x04, 0, true},
    {"SecureBeginNoBuffers", IOCTL_MOC_ENROLL_BEGIN, S, 0, 0, nullptr, 0x04, 0, true},
    {"SecureBeginOutput31", IOCTL_MOC_ENROLL_BEGIN, S, 1, 31, nullptr, 0x04},
    {"SecureBeginOutput32", IOCTL_MOC_ENROLL_BEGIN, S, 1, 32, "45/09", 0x04},
    {"SecureBeginOutput33", IOCTL_MOC_ENROLL_BEGIN, S, 1, 33, nullptr, 0x04},
    {"SecureBeginNoInput", IOCTL_MOC_ENROLL_BEGIN, S, 0, 32, nullptr, 0x04},
    {"SecureBeginInput2", IOCTL_MOC_ENROLL_BEGIN, S, 2, 32, "45/09", 0x04},
    // Plain enrolment begin: exactly one input byte; any output is ignored.
    {"BeginNoInput", IOCTL_MOC_ENROLL_BEGIN, P, 0, 0, nullptr, 0x08},
    {"BeginInput1", IOCTL_MOC_ENROLL_BEGIN, P, 1, 0, "05/20", 0x08},
    {"BeginInput2", IOCTL_MOC_ENROLL_BEGIN, P, 2, 0, nullptr, 0x08},
    {"BeginInput1Output32", IOCTL_MOC_ENROLL_BEGIN, P, 1, 32, "05/20", 0x08},

    // Commits: exactly 33 input bytes.
    {"SecureCommitNoInput", IOCTL_MOC_ENROLL_COMMIT, S, 0, 0, nullptr, 0x05},
    {"SecureCommitInput32", IOCTL_MOC_ENROLL_COMMIT, S, 32, 0, nullptr, 0x05},
    {"SecureCommitInput33", IOCTL_MOC_ENROLL_COMMIT, S, 33, 0, "85/0A", 0x05},
    {"SecureCommitInput34", IOCTL_MOC_ENROLL_COMMIT, S, 34, 0, nullptr, 0x05},
    {"CommitNoInput", IOCTL_MOC_ENROLL_COMMIT, P, 0, 0, nullptr, 0x09},
    {"CommitInput32", IOCTL_MOC_ENROLL_COMMIT, P, 32, 0, nullptr, 0x09},
    {"CommitInput33", IOCTL_MOC_ENROLL_COMMIT, P, 33, 0, "85/21", 0x09},
    {"CommitInput34", IOCTL_MOC_ENROLL_COMMIT, P, 34, 0, nullptr, 0x09},
    {"CommitInput33Output9", IOCTL_MOC_ENROLL_COMMIT, P, 33, 9, "85/21", 0x09},

    // Secure identification: exactly 32 in (the nonce) and 74 out.
    {"SecureIdentifyNoInput", IOCTL_MOC_IDENTIFY, S, 0, 74, nullptr, 0x06},
    {"SecureIdentifyInput31", IOCTL_MOC_IDENTIFY, S, 31, 74, nullptr, 0x06},
    {"SecureIdentifyInput32", IOCTL_MOC_IDENTIFY, S, 32, 74, "85/0B", 0x06},
    {"SecureIdentifyInput33", IOCTL_MOC_IDENTIFY, S, 33, 74, nullptr, 0x06},
    {"SecureIdentifyNoOutput", IOCTL_MOC_IDENTIFY, S, 32, 0, nullptr, 0x06},
    {"SecureIdentifyOutput73", IOCTL_MOC_IDENTIFY, S, 32, 73, nullptr, 0x06},
    {"SecureIdentifyOutput75", IOCTL_MOC_IDENTIFY, S, 32, 75, nullptr, 0x06},
    // Plain identification: at least 42 out; any input is ignored.
    {"IdentifyNoOutput", IOCTL_MOC_IDENTIFY, P, 0, 0, nullptr, 0x0A},
    {"IdentifyOutput41", IOCTL_MOC_IDENTIFY, P, 0, 41, nullptr, 0x0A},
    {"IdentifyOutput42", IOCTL_MOC_IDENTIFY, P, 0, 42, "45/22", 0x0A},
    {"IdentifyOutput43", IOCTL_MOC_IDENTIFY, P, 0, 43, "45/22", 0x0A},
    {"IdentifyInput32Output74", IOCTL_MOC_IDENTIFY, P, 32, 74, "45/22", 0x0A},

    // Sample acceptance: exactly 1 in and 9 out, in both modes.
    {"SampleNoInput", IOCTL_MOC_ACCEPT_SAMPLE, P, 0, 9, nullptr, 0x0E},
    {"SampleInput1", IOCTL_MOC_ACCEPT_SAMPLE, P, 1, 9, "45/08", 0x0E},
    {"SampleInput2", IOCTL_MOC_ACCEPT_SAMPLE, P, 2, 9, nullptr, 0x0E},
    {"SampleNoOutput", IOCTL_MOC_ACCEPT_SAMPLE, P, 1, 0, nullptr, 0x0E},
    {"SampleOutput8", IOCTL_MOC_ACCEPT_SAMPLE, P, 1, 8, nullptr, 0x0E},
    {"SampleOutput10", IOCTL_MOC_ACCEPT_SAMPLE, P, 1, 10, nullptr, 0x0E},
    {"SecureSampleInput1", IOCTL_MOC_ACCEPT_SAMPLE, S, 1, 9, "45/08", 0x0E},
    {"SecureSampleOutput10", IOCTL_MOC_ACCEPT_SAMPLE, S, 1, 10, nullptr, 0x0E},

    // Duplicate check: exactly 35 out, in both modes.
    {"DuplicateNoOutput", IOCTL_MOC_CHECK_DUPLICATE, P, 0, 0, nullptr, 0x0F},
    {"DuplicateOutput34", IOCTL_MOC_CHECK_DUPLICATE, P, 0, 34, nullptr, 0x0F},
    {"DuplicateOutput35", IOCTL_MOC_CHECK_DUPLICATE, P, 0, 35, "45/10", 0x0F},
    {"DuplicateOutput36", IOCTL_MOC_CHECK_DUPLICATE, P, 0, 36, nullptr, 0x0F},
    {"SecureDuplicateOutput34", IOCTL_MOC_CHECK_DUPLICATE, S, 0, 34, nullptr, 0x0F},
    {"SecureDuplicateOutput35", IOCTL_MOC_CHECK_DUPLICATE, S, 0, 35, "45/10", 0x0F},
    {"SecureDuplicateOutput36", IOCTL_MOC_CHECK_DUPLICATE, S, 0, 36, nullptr, 0x0F},

    // Template table: any output of at least one byte.
    {"TableNoOutput", IOCTL_MOC_READ_TEMPLATES, P, 0, 0, nullptr, 0x2F},
    {"TableOutput1", IOCTL_MOC_READ_TEMPLATES, P, 0, 1, "45/0E", 0x2F},
    {"TableOutput350", IOCTL_MOC_READ_TEMPLATES, P, 0, 350, "45/0E", 0x2F},
    {"TableOutput351", IOCTL_MOC_READ_TEMPLATES, P, 0, 351, "45/0E", 0x2F},
    // Template deletion: exactly one input byte.
    {"DeleteNoInput", IOCTL_MOC_DELETE_TEMPLATE, P, 0, 0, nullptr, 0x1F},
    {"DeleteInput1", IOCTL_MOC_DELETE_TEMPLATE, P, 1, 0, "05/0F", 0x1F},
    {"DeleteInput2", IOCTL_MOC_DELETE_TEMPLATE, P, 2, 0, nullptr, 0x1F},
    {"SecureDeleteInput1", IOCTL_MOC_DELETE_TEMPLATE, S, 1, 0, "05/0F", 0x1F},
};

class HandlerSizes : public PassThroughTest, public ::testing::WithParamInterface<SizeCase> {
 protected:
  // The commands the handler sent: without the table read an identification's dispatch
  // makes before the handler runs.
  std::vector<std::string> HandlerCommands() const {
    std::vector<std::string> commands = Commands();
    if (GetParam().code == IOCTL_MOC_IDENTIFY)
      commands.erase(std::remove(commands.begin(), commands.end(), std::string("45/0E")), commands.end());
    return commands;
  }
};

TEST_P(HandlerSizes, AreTestedBeforeAnythingIsSent) {
  const SizeCase& c = GetParam();
  if (c.mode == Mode::Secure) ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
  if (c.command != nullptr) PrepareDeviceFor(c.code, 0x04);
  ClearLog();
  // A length the handler passes on unchecked asks the device for what it does not hold.
  if (c.code == IOCTL_MOC_READ_TEMPLATES && c.command != nullptr && c.output % 35 != 0)
    ExpectViolation(ferrowyn::sim::ViolationKind::DataLength);
  if (c.code == IOCTL_MOC_CONNECT_SECURE && c.flags != 1 && c.command != nullptr && c.output < 360)
    ExpectViolation(ferrowyn::sim::ViolationKind::ReadLength);

  const Bytes input =
      c.code == IOCTL_MOC_CONNECT_SECURE ? ConnectInput(secureHost_, c.flags, c.input) : Bytes(c.input, 0x04);
  const Reply reply = Send(c.code, input, c.output);
  const ULONG refusal = Code(c.errorId, 1, 87);
  const std::vector<ULONG> traced = TracedErrorCodes();

  if (c.answeredAtOnce) {
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.information, 0u);
    EXPECT_TRUE(HandlerCommands().empty());
  } else if (c.command == nullptr) {
    EXPECT_EQ(reply.status, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(reply.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(reply.information, 0u);
    EXPECT_EQ(reply.output, Bytes(c.output, kUntouched)) << "nothing comes back";
    EXPECT_TRUE(HandlerCommands().empty()) << "nothing is sent";
    EXPECT_EQ(traced, std::vector<ULONG>{refusal});
  } else {
    const std::vector<std::string> commands = HandlerCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), c.command);
    EXPECT_EQ(std::count(traced.begin(), traced.end(), refusal), 0);
  }
  if (c.code == IOCTL_MOC_CONNECT_SECURE && c.command == nullptr) EXPECT_EQ(Session().SecureSessionFlag, 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryHandler, HandlerSizes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace passthrough_test
