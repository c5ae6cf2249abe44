// The argument tests of the protocol object's commands, called directly on the driver's
// session: a null buffer before a wrong length, each with the command's error id at step
// 1 and nothing sent, and `error` left alone when a command succeeds.
#include <functional>

#include "tests/passthrough/PassThroughFixture.h"

namespace passthrough_test {
namespace {

// Calls the protocol object's commands with bad buffers and lengths and checks the status, the
// error code and the exchanges sent. Each table row wraps its call in a lambda, so one test body
// serves commands with different signatures. That body connects securely, clears the log and only
// then makes the call, which leaves just the call's own exchanges to compare. A separate test
// covers the error argument on success.
struct ArgumentCase {
  const char* name;
  std::function<NTSTATUS(CDevProtocol&, ULONG&)> call;
  NTSTATUS status;
  ULONG code;
  std::vector<std::string> sent;  // the exchanges that went out before the test failed
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

// Global, so that the captureless lambdas can use it. The 0x10000 row claims far more than these
// 128 bytes, so that length must be refused before anything is written.
UCHAR g_buffer[128];
// The rows that pass 33 claim one byte more than this holds, so the refusal must come before the
// data is read.
const UCHAR kData[32] = {};

// Null buffers pair with Win32 error 87, wrong lengths with 1784: Code(0x09, 1, 87) is 0xE0910057
// and Code(0x09, 1, 1784) is 0xE09106F8. Rows with a null buffer and a wrong length expect 87,
// which pins the order of the two tests.
const ArgumentCase kArguments[] = {
    {"CommitNullData",
     [](CDevProtocol& p, ULONG& e) { return p.CmdEnrollCommit(1, nullptr, 5, e); },
     STATUS_INVALID_PARAMETER,
     Code(0x09, 1, 87),
     {}},
    {"CommitData31",
     [](CDevProtocol& p, ULONG& e) { return p.CmdEnrollCommit(1, kData, 31, e); },
     STATUS_INVALID_BUFFER_SIZE,
     Code(0x09, 1, 1784),
     {}},
    {"SecureCommitData33",
     [](CDevProtocol& p, ULONG& e) { return p.CmdEnrollCommitSecure(1, kData, 33, e); },
     STATUS_INVALID_BUFFER_SIZE,
     Code(0x05, 1, 1784),
     {}},
    {"IdentifyNullReply",
     [](CDevProtocol& p, ULONG& e) { return p.CmdIdentify(nullptr, 42, 2, e); },
     STATUS_INVALID_PARAMETER,
     Code(0x0A, 1, 87),
     {}},
    {"IdentifyReply41",
     [](CDevProtocol& p, ULONG& e) { return p.CmdIdentify(g_buffer, 41, 2, e); },
     STATUS_INVALID_BUFFER_SIZE,
     Code(0x0A, 1, 1784),
     {}},
    {"DuplicateNullReplyOfWrongLength",
     [](CDevProtocol& p, ULONG& e) { return p.CmdCheckDuplicate(0, nullptr, 5, e); },
     STATUS_INVALID_PARAMETER,
     Code(0x0F, 1, 87),
     {}},
    {"DuplicateReply35",
     [](CDevProtocol& p, ULONG& e) { return p.CmdCheckDuplicate(0, g_buffer, 35, e); },
     STATUS_INVALID_BUFFER_SIZE,
     Code(0x0F, 1, 1784),
     {}},
    {"SecureIdentifyNullNonce",
     [](CDevProtocol& p, ULONG& e) { return p.CmdIdentifySecure(nullptr, 32, g_buffer, 74, 2, e); },
     STATUS_INVALID_PARAMETER,
     Code(0x06, 1, 87),
     {}},
    {"SecureIdentifyNonce31",
     [](CDevProtocol& p, ULONG& e) { return p.CmdIdentifySecure(kData, 31, g_buffer, 74, 2, e); },
     STATUS_INVALID_BUFFER_SIZE,
     Code(0x06, 1, 1784),
     {}},
    // The reply is tested only once the nonce went through.
    {"SecureIdentifyReply42",
     [](CDevProtocol& p, ULONG& e) { return p.CmdIdentifySecure(kData, 32, g_buffer, 42, 2, e); },
     STATUS_INVALID_BUFFER_SIZE,
     Code(0x07, 1, 1784),
     {"85/0B"}},
    {"SecureIdentifyNullReply",
     [](CDevProtocol& p, ULONG& e) { return p.CmdIdentifySecure(kData, 32, nullptr, 74, 2, e); },
     STATUS_INVALID_PARAMETER,
     Code(0x07, 1, 87),
     {"85/0B"}},
    {"ConnectAnswerNullBuffer",
     [](CDevProtocol& p, ULONG& e) { return p.CmdReadConnectResponse(nullptr, 0, e); },
     STATUS_INVALID_PARAMETER,
     Code(0x01, 1, 87),
     {}},
    {"ConnectAnswerLength0",
     [](CDevProtocol& p, ULONG& e) { return p.CmdReadConnectResponse(g_buffer, 0, e); },
     STATUS_INVALID_BUFFER_SIZE,
     Code(0x01, 1, 1784),
     {}},
    {"ReconnectAnswerLength0",
     [](CDevProtocol& p, ULONG& e) { return p.CmdReadReconnectResponse(g_buffer, 0, e); },
     STATUS_INVALID_BUFFER_SIZE,
     Code(0x03, 1, 1784),
     {}},
    {"ConnectAnswerLongerThanTheBlockCanSay",
     [](CDevProtocol& p, ULONG& e) { return p.CmdReadConnectResponse(g_buffer, 0x10000, e); },
     STATUS_INVALID_BUFFER_SIZE,
     Code(0x01, 1, 1784),
     {}},
};

class ProtocolArguments : public PassThroughTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ProtocolArguments, AreRefusedAtStepOne) {
  ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
  // Without this the connection's own exchanges would show up in Commands() and no row would
  // match.
  ClearLog();
  // Code() sets the top nibble to E, so this marker can't equal an expected code, and a command
  // that leaves `error` unset is noticed.
  ULONG error = 0x12345678;
  EXPECT_EQ(GetParam().call(Protocol(), error), GetParam().status);
  EXPECT_EQ(error, GetParam().code);
  EXPECT_EQ(Commands(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Commands, ProtocolArguments, ::testing::ValuesIn(kArguments),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) {
                           // Becomes part of the test's name, so each row needs a unique name of
                           // letters, digits or underscores.
                           return std::string(info.param.name);
                         });

TEST_F(PassThroughTest, SuccessLeavesTheErrorArgumentAlone) {
  ULONG error = 0x12345678;
  UCHAR reply[42];
  PrepareDeviceFor(IOCTL_MOC_IDENTIFY);
  EXPECT_EQ(Protocol().CmdIdentify(reply, sizeof reply, 2, error), STATUS_SUCCESS);
  EXPECT_EQ(Protocol().CmdDeleteTemplate(3, error), STATUS_SUCCESS);
  EXPECT_EQ(error, 0x12345678u);
}

}  // namespace
}  // namespace passthrough_test
