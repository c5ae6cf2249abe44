// Every control code of the code table over the lengths around its bounds, one direction at
// a time: no buffer, 0, 1, 3, 4, the handler's size minus one, its size, plus one and 64 KiB,
// the other buffer at the handler's size. Each answer is the one the handler's rules give
// (the size reply, the refusal or the reply), a reply never reports more bytes than the
// client's buffer holds, and nothing is written around the client's buffer (the guard
// bytes of SendRequest). Under the sanitizers the same table shows that no handler reads
// or writes past the system buffers.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/MocIoctl.h"
#include "platform/win32/Clock.h"
#include "platform/winbio/WinBio.h"
#include "tests/passthrough/PassThroughFixture.h"

namespace passthrough_test {
namespace {

using ferrowyn::testing::RequestOptions;

enum class Kind {
  Exact,     // this status and information
  Refused,   // the pass-through size test: STATUS_INVALID_PARAMETER, nothing sent
  Accepted,  // the size test passed: the device decides; on success this information
};

struct Answer {
  Kind kind = Kind::Exact;
  NTSTATUS status = STATUS_SUCCESS;
  ULONG_PTR information = 0;
  std::uint8_t errorId = 0;
};

Answer Exact(NTSTATUS status, ULONG_PTR information = 0) { return {Kind::Exact, status, information, 0}; }
Answer Refused(std::uint8_t errorId) { return {Kind::Refused, STATUS_INVALID_PARAMETER, 0, errorId}; }
Answer Accepted(ULONG_PTR information) { return {Kind::Accepted, STATUS_SUCCESS, information, 0}; }

constexpr std::size_t k64K = 65536;
constexpr NTSTATUS kInvalidArg = static_cast<NTSTATUS>(E_INVALIDARG);

// The buffer rule of the public codes, for a reply of `full` bytes.
Answer PublicRule(std::size_t out, std::size_t full) {
  if (out < 4) return Exact(kInvalidArg);
  if (out < full) return Exact(STATUS_SUCCESS, 4);
  return Exact(STATUS_SUCCESS, full);
}

struct Row {
  const char* name;
  ULONG code;
  bool secure;
  std::size_t inSize;   // the handler's input size; 0 where it reads none
  std::size_t outSize;  // the same for the output
  std::uint8_t fill;    // the input's bytes
  Answer (*rule)(std::size_t in, std::size_t out);
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Zero input bytes make every parameter the harmless one: capture purpose 0 (refused in the
// reply), slot 0, result code 0, record size 0, pipe command 0, Flags 0 (a connect); a
// sample is accepted for enrolment (4). The firmware file's input is a path without its
// terminating zero.
const Row kRows[] = {
    {"GetAttributes", IOCTL_BIOMETRIC_GET_ATTRIBUTES, false, 0, 1580, 0,
     [](std::size_t, std::size_t out) { return PublicRule(out, 1580); }},
    {"Reset", IOCTL_BIOMETRIC_RESET, false, 0, 8, 0, [](std::size_t, std::size_t out) { return PublicRule(out, 8); }},
    {"Calibrate", IOCTL_BIOMETRIC_CALIBRATE, false, 0, 16, 0,
     [](std::size_t, std::size_t out) {
       if (out < 4) return Exact(kInvalidArg);
       if (out < 8) return Exact(STATUS_SUCCESS, 4);
       return Exact(STATUS_SUCCESS, out < 16 ? 8 : 16);
     }},
    {"SensorStatus", IOCTL_BIOMETRIC_GET_SENSOR_STATUS, false, 0, 20, 0,
     [](std::size_t, std::size_t out) { return PublicRule(out, 20); }},
    {"CaptureData", IOCTL_BIOMETRIC_CAPTURE_DATA, false, 32, 161, 0,
     [](std::size_t in, std::size_t out) {
       if (in < 32 || out < 4) return Exact(kInvalidArg);
       if (out < 161) return Exact(STATUS_SUCCESS, 4);
       return Exact(STATUS_SUCCESS, 24);  // the error reply of an unsupported purpose
     }},
    {"Vendor", IOCTL_BIOMETRIC_VENDOR, false, 0, 0, 0,
     [](std::size_t, std::size_t) { return Exact(STATUS_NOT_SUPPORTED); }},
    {"ConnectSecure", IOCTL_MOC_CONNECT_SECURE, false, 105, 4, 0,
     [](std::size_t in, std::size_t out) {
       // The read length travels in 16 bits: a longer output is refused with the sizes.
       if (in < 105 || out < 4 || out > 0xFFFF) return Refused(0x00);
       return Accepted(out);
     }},
    {"EnrollBegin", IOCTL_MOC_ENROLL_BEGIN, false, 1, 0, 0,
     [](std::size_t in, std::size_t) { return in != 1 ? Refused(0x08) : Accepted(0); }},
    {"SecureEnrollBegin", IOCTL_MOC_ENROLL_BEGIN, true, 1, 32, 0,
     [](std::size_t in, std::size_t out) {
       if (out == 0) return Exact(STATUS_SUCCESS, 0);
       return out != 32 || in < 1 ? Refused(0x04) : Accepted(32);
     }},
    {"EnrollCommit", IOCTL_MOC_ENROLL_COMMIT, false, 33, 0, 0,
     [](std::size_t in, std::size_t) { return in != 33 ? Refused(0x09) : Accepted(0); }},
    {"SecureEnrollCommit", IOCTL_MOC_ENROLL_COMMIT, true, 33, 0, 0,
     [](std::size_t in, std::size_t) { return in != 33 ? Refused(0x05) : Accepted(0); }},
    {"Identify", IOCTL_MOC_IDENTIFY, false, 0, 42, 0,
     [](std::size_t, std::size_t out) { return out < 42 ? Refused(0x0A) : Accepted(out); }},
    {"SecureIdentify", IOCTL_MOC_IDENTIFY, true, 32, 74, 0,
     [](std::size_t in, std::size_t out) { return in != 32 || out != 74 ? Refused(0x06) : Accepted(74); }},
    {"AcceptSample", IOCTL_MOC_ACCEPT_SAMPLE, false, 1, 9, 4,
     [](std::size_t in, std::size_t out) { return in != 1 || out != 9 ? Refused(0x0E) : Accepted(9); }},
    {"CheckDuplicate", IOCTL_MOC_CHECK_DUPLICATE, false, 0, 35, 0,
     [](std::size_t, std::size_t out) { return out != 35 ? Refused(0x0F) : Accepted(35); }},
    {"SecureCheckDuplicate", IOCTL_MOC_CHECK_DUPLICATE, true, 0, 35, 0,
     [](std::size_t, std::size_t out) { return out != 35 ? Refused(0x0F) : Accepted(35); }},
    {"ReadTemplates", IOCTL_MOC_READ_TEMPLATES, false, 0, 350, 0,
     [](std::size_t, std::size_t out) { return out == 0 ? Refused(0x2F) : Accepted(out); }},
    {"DeleteTemplate", IOCTL_MOC_DELETE_TEMPLATE, false, 1, 0, 0,
     [](std::size_t in, std::size_t) { return in != 1 ? Refused(0x1F) : Accepted(0); }},
    {"DeviceParameters", IOCTL_MOC_GET_DEVICE_PARAMETERS, false, 0, 8, 0,
     [](std::size_t, std::size_t out) { return Exact(STATUS_SUCCESS, out); }},
    {"HostId", IOCTL_MOC_GET_HOST_ID, false, 0, 16, 0,
     [](std::size_t, std::size_t out) { return Exact(STATUS_SUCCESS, out); }},
    {"PostMatchResult", IOCTL_MOC_POST_MATCH_RESULT, false, 1, 0, 0,
     [](std::size_t in, std::size_t) { return Exact(in == 0 ? STATUS_INVALID_PARAMETER : STATUS_SUCCESS); }},
    {"EnrollEnd", IOCTL_MOC_ENROLL_END, false, 0, 0, 0, [](std::size_t, std::size_t) { return Exact(STATUS_SUCCESS); }},
    {"CheckSlotsFull", IOCTL_MOC_CHECK_SLOTS_FULL, false, 0, 1, 0,
     [](std::size_t, std::size_t out) { return Exact(STATUS_SUCCESS, out); }},
    {"ConnectFlag", IOCTL_MOC_GET_CONNECT_FLAG, false, 0, 1, 0,
     [](std::size_t, std::size_t out) { return out != 1 ? Exact(STATUS_UNSUCCESSFUL) : Exact(STATUS_SUCCESS, 1); }},
    {"PostSampleResult", IOCTL_MOC_POST_SAMPLE_RESULT, false, 9, 0, 0,
     [](std::size_t in, std::size_t) { return Exact(in != 9 ? STATUS_INVALID_PARAMETER : STATUS_SUCCESS); }},
    {"DeleteTemplates", IOCTL_MOC_DELETE_TEMPLATES, false, 256, 0, 0,
     [](std::size_t in, std::size_t) { return Exact(in > 256 ? STATUS_INVALID_BUFFER_SIZE : STATUS_SUCCESS); }},
    {"RecordBegin", IOCTL_MOC_RECORD_BEGIN, false, 4, 0, 0,
     [](std::size_t in, std::size_t) { return Exact(in < 4 ? STATUS_INVALID_PARAMETER : STATUS_SUCCESS); }},
    {"RecordPipe", IOCTL_MOC_RECORD_PIPE, false, 1, 0, 0,
     [](std::size_t in, std::size_t) { return Exact(in == 0 ? STATUS_INVALID_PARAMETER : STATUS_SUCCESS); }},
    {"RecordRead", IOCTL_MOC_RECORD_READ, false, 0, 5, 0,
     [](std::size_t, std::size_t out) { return Exact(STATUS_SUCCESS, out); }},
    {"RecordReadFree", IOCTL_MOC_RECORD_READ_FREE, false, 0, 5, 0,
     [](std::size_t, std::size_t out) { return Exact(STATUS_SUCCESS, out); }},
    {"VersionInfo", IOCTL_MOC_GET_VERSION_INFO, false, 0, 160, 0,
     [](std::size_t, std::size_t out) { return Exact(STATUS_SUCCESS, out); }},
    {"UpdateFirmwareFile", IOCTL_MOC_UPDATE_FIRMWARE_FILE, false, 16, 0, 'A',
     [](std::size_t, std::size_t) { return Exact(STATUS_INVALID_PARAMETER); }},
    {"CodeWithoutHandler", BiometricControlCode(0xC10), false, 0, 0, 0,
     [](std::size_t, std::size_t) { return Exact(STATUS_NOT_SUPPORTED); }},
};

// A buffer length of the table; nullopt is no buffer at all.
using Length = std::optional<std::size_t>;

std::vector<Length> LengthsAround(std::size_t size) {
  std::set<std::size_t> lengths = {0, 1, 3, 4, size, size + 1, k64K};
  if (size > 0) lengths.insert(size - 1);
  std::vector<Length> all = {std::nullopt};
  all.insert(all.end(), lengths.begin(), lengths.end());
  return all;
}

std::string Describe(const char* direction, const Length& length) {
  return std::string(direction) + " " + (length ? std::to_string(*length) : std::string("none"));
}

class LengthTable : public PassThroughTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    // The follow-up waits of a match result and a commit (seconds) pass in a blink.
    scale_ = ferrowyn::clock::Scale();
    ferrowyn::clock::SetScale(100);
    PassThroughTest::SetUp();
  }
  void TearDown() override {
    PassThroughTest::TearDown();
    ferrowyn::clock::SetScale(scale_);
  }

  // The commands the handler sent: without the table read of an identification's dispatch.
  std::vector<std::string> HandlerCommands() const {
    std::vector<std::string> commands = Commands();
    if (GetParam().code == IOCTL_MOC_IDENTIFY) std::erase(commands, std::string("45/0E"));
    return commands;
  }

  void Check(const Length& in, const Length& out) {
    const Row& row = GetParam();
    const std::size_t inLength = in.value_or(0);
    const std::size_t outLength = out.value_or(0);
    const Bytes input(inLength, row.fill);
    const Answer answer = row.rule(inLength, outLength);
    if (answer.kind == Kind::Accepted) {
      // The device state the command needs, as a client's earlier requests would leave it.
      PrepareDeviceFor(row.code, row.fill);
      // Lengths the handler passes on unchecked ask the device for what it does not hold
      // (a read of 64 KiB the command refuses itself: nothing is sent).
      if (row.code == IOCTL_MOC_READ_TEMPLATES && outLength % 35 != 0 && outLength <= 0xFFFF)
        ExpectViolation(ferrowyn::sim::ViolationKind::DataLength);
    }
    ClearLog();
    const Reply reply = Send(row.code, input, outLength, RequestOptions{.zeroLengthBuffers = in.has_value() || out.has_value()});

    ASSERT_NE(reply.status, STATUS_PENDING) << "the request did not complete";
    EXPECT_LE(reply.information, outLength) << "the reply reports more than the buffer holds";
    if (NT_ERROR(reply.status)) EXPECT_EQ(reply.output, Bytes(outLength, kUntouched));
    const std::size_t refusal = Code(answer.errorId, 1, 87);
    const std::vector<ULONG> traced = TracedErrorCodes();
    switch (answer.kind) {
      case Kind::Exact:
        EXPECT_EQ(reply.status, answer.status);
        EXPECT_EQ(reply.information, answer.information);
        if (IsPassThroughCode(row.code)) EXPECT_TRUE(HandlerCommands().empty());
        break;
      case Kind::Refused:
        EXPECT_EQ(reply.status, STATUS_INVALID_PARAMETER);
        EXPECT_EQ(reply.information, 0u);
        EXPECT_TRUE(HandlerCommands().empty()) << "nothing is sent";
        EXPECT_EQ(traced, std::vector<ULONG>{static_cast<ULONG>(refusal)});
        break;
      case Kind::Accepted:
        EXPECT_EQ(std::count(traced.begin(), traced.end(), refusal), 0) << "refused by its size";
        EXPECT_NE(reply.status, STATUS_INVALID_PARAMETER);
        if (NT_SUCCESS(reply.status)) EXPECT_EQ(reply.information, answer.information);
        break;
    }
  }

 private:
  double scale_ = 1;
};

TEST_P(LengthTable, AnswersEveryLengthByItsRules) {
  const Row& row = GetParam();
  if (row.secure) ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
  const Length inAtSize = row.inSize > 0 ? Length(row.inSize) : std::nullopt;
  const Length outAtSize = row.outSize > 0 ? Length(row.outSize) : std::nullopt;
  for (const Length& in : LengthsAround(row.inSize)) {
    SCOPED_TRACE(Describe("input", in));
    ASSERT_NO_FATAL_FAILURE(Check(in, outAtSize));
  }
  for (const Length& out : LengthsAround(row.outSize)) {
    SCOPED_TRACE(Describe("output", out));
    ASSERT_NO_FATAL_FAILURE(Check(inAtSize, out));
  }
  if (row.secure) EXPECT_EQ(Session().SecureSessionFlag, 1u);
}

INSTANTIATE_TEST_SUITE_P(EveryCode, LengthTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace passthrough_test
