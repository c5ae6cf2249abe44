// The private codes the driver answers itself: the copies of the device parameters, the
// host id and the version information, the connect flag and the sample echo.
#include <cstring>
#include <string>

#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "tests/driver/HostedDriver.h"

namespace ferrowyn::testing {
namespace {

struct CopyCase {
  const char* name;
  ULONG code;
  std::size_t outputLength;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name << "/" << c.outputLength; }

class RecordCopy : public HostedDriver, public ::testing::WithParamInterface<CopyCase> {};

// Every length is answered with that many bytes of the record, a longer buffer with zeros
// past it. On the default bridge the parameters are 13 (twelve samples + 1) and 10 slots;
// the host id of a device without host binding stays all zero.
TEST_P(RecordCopy, CopiesTheFirstOutputLengthBytes) {
  const CopyCase& c = GetParam();
  std::vector<std::uint8_t> record(c.code == IOCTL_MOC_GET_DEVICE_PARAMETERS ? 8 : 16, 0);
  if (c.code == IOCTL_MOC_GET_DEVICE_PARAMETERS) record[0] = 13, record[1] = 10;
  record.resize(c.outputLength, 0);
  const Reply reply = Send(c.code, {}, c.outputLength);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, c.outputLength);
  EXPECT_EQ(reply.output, record);
}

INSTANTIATE_TEST_SUITE_P(Codes, RecordCopy,
                         ::testing::Values(CopyCase{"parameters", IOCTL_MOC_GET_DEVICE_PARAMETERS, 0},
                                           CopyCase{"parameters", IOCTL_MOC_GET_DEVICE_PARAMETERS, 3},
                                           CopyCase{"parameters", IOCTL_MOC_GET_DEVICE_PARAMETERS, 8},
                                           CopyCase{"parameters", IOCTL_MOC_GET_DEVICE_PARAMETERS, 40},
                                           CopyCase{"hostid", IOCTL_MOC_GET_HOST_ID, 0},
                                           CopyCase{"hostid", IOCTL_MOC_GET_HOST_ID, 5},
                                           CopyCase{"hostid", IOCTL_MOC_GET_HOST_ID, 16},
                                           CopyCase{"hostid", IOCTL_MOC_GET_HOST_ID, 64}));

class VersionInfoReply : public HostedDriver, public ::testing::WithParamInterface<std::size_t> {};

std::vector<std::uint8_t> ExpectedVersionInfo() {
  std::vector<std::uint8_t> info(sizeof(moc::VersionInfo), 0);
  const std::uint16_t numbers[4] = {FERROWYN_TEST_VERSION_MAJOR, FERROWYN_TEST_VERSION_MINOR,
                                    FERROWYN_TEST_VERSION_PATCH, FERROWYN_TEST_VERSION_TWEAK};
  std::string text;
  for (int i = 0; i < 4; ++i) {
    le::Store16(info, 2 * i, numbers[i]);
    text += (i ? "." : "") + std::to_string(numbers[i]);
  }
  std::memcpy(info.data() + offsetof(moc::VersionInfo, VersionText), text.data(), text.size());
  PutBridgeBlocks(info);
  return info;
}

// 32 bytes (what the sensor adapter asks for) carry the file version and the three
// information blocks without the text; 160 the whole record; more bytes are zero.
TEST_P(VersionInfoReply, CopiesTheRecordUpToTheOutputLength) {
  const std::size_t length = GetParam();
  std::vector<std::uint8_t> expected = ExpectedVersionInfo();
  expected.resize(length, 0);
  const Reply reply = Send(IOCTL_MOC_GET_VERSION_INFO, {}, length);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, length);
  EXPECT_EQ(reply.output, expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, VersionInfoReply, ::testing::Values(0, 8, 32, 160, 300));

struct LengthCase {
  std::size_t length;
  NTSTATUS status;
};

class ConnectFlag : public HostedDriver, public ::testing::WithParamInterface<LengthCase> {};

// Exactly one output byte: the flag, 0 until a secure connect request reached the driver.
TEST_P(ConnectFlag, WantsExactlyOneByte) {
  const LengthCase& c = GetParam();
  const Reply reply = Send(IOCTL_MOC_GET_CONNECT_FLAG, {}, c.length);
  EXPECT_EQ(reply.status, c.status);
  if (c.status == STATUS_SUCCESS) {
    EXPECT_EQ(reply.information, 1u);
    EXPECT_EQ(reply.output, std::vector<std::uint8_t>{0});
  } else {
    EXPECT_EQ(reply.information, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ConnectFlag,
                         ::testing::Values(LengthCase{0, STATUS_UNSUCCESSFUL}, LengthCase{1, STATUS_SUCCESS},
                                           LengthCase{2, STATUS_UNSUCCESSFUL}));

class SampleEcho : public HostedDriver, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(SampleEcho, WantsExactlyNineInputBytes) {
  const LengthCase& c = GetParam();
  const std::vector<std::uint8_t> input(c.length, 0x5A);
  const Reply reply = Send(IOCTL_MOC_POST_SAMPLE_RESULT, input, 0);
  EXPECT_EQ(reply.status, c.status);
  EXPECT_EQ(reply.information, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SampleEcho,
                         ::testing::Values(LengthCase{0, STATUS_INVALID_PARAMETER}, LengthCase{8, STATUS_INVALID_PARAMETER},
                                           LengthCase{9, STATUS_SUCCESS}, LengthCase{10, STATUS_INVALID_PARAMETER}));

}  // namespace
}  // namespace ferrowyn::testing
