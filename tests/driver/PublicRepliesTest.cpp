// The public WBDI replies: the buffer rule for every public code the driver answers
// itself, and the bytes of the attributes, reset and status records.
#include <cstring>
#include <string_view>

#include "common/LittleEndian.h"
#include "platform/io/DeviceIo.h"
#include "platform/winbio/WinBio.h"
#include "tests/driver/HostedDriver.h"

namespace ferrowyn::testing {
namespace {

// Checks the driver's replies to four public WBDI requests at two levels. A table of buffer
// lengths drives PublicBufferRule, which looks only at status, byte count, the leading PayloadSize
// and untouched bytes, so a row needs no record contents. The PublicRecords tests then send a
// full-size request for each record and compare the whole output with a vector built by hand. Both
// use the HostedDriver fixture with its default configuration, so the expected values are those of
// the default bridge.
struct BufferRuleCase {
  const char* name;
  ULONG code;
  std::size_t outputLength;
  NTSTATUS status;
  ULONG_PTR information;
  std::uint32_t payloadSize;  // expected PayloadSize when information > 0
};

void PrintTo(const BufferRuleCase& c, std::ostream* os) { *os << c.name << "/" << c.outputLength; }

class PublicBufferRule : public HostedDriver, public ::testing::WithParamInterface<BufferRuleCase> {};

// A buffer under 4 bytes cannot hold PayloadSize and is refused. One that holds it but not the
// record gets just those 4 bytes, which tell the client what size to ask for next. For attributes,
// 3 bytes fail, 1579 bytes return 4 that say 1580, and 1580 bytes return the whole record.
TEST_P(PublicBufferRule, AnswersWithTheRuleOfItsSize) {
  const BufferRuleCase& c = GetParam();
  const Reply reply = Send(c.code, {}, c.outputLength);
  EXPECT_EQ(reply.status, c.status);
  EXPECT_EQ(reply.information, c.information);
  // Failing NTSTATUS and HRESULT values are both negative, so E_INVALIDARG takes this branch too.
  // The client must then see the Win32 error mapped from the status, and its buffer must keep the
  // fill value throughout.
  if (c.status < 0) {
    EXPECT_EQ(reply.error, io::Win32ErrorFromCompletion(c.status));
    for (std::uint8_t b : reply.output) ASSERT_EQ(b, kUntouched);
    return;
  }
  // Load32 below reads four bytes, so a shorter buffer has to stop the test here.
  ASSERT_GE(reply.output.size(), 4u);
  EXPECT_EQ(le::Load32(reply.output, 0), c.payloadSize);
  // Nothing beyond what the reply reports comes back to the client.
  for (std::size_t i = c.information; i < reply.output.size(); ++i) ASSERT_EQ(reply.output[i], kUntouched) << i;
}

constexpr ULONG kAttributes = IOCTL_BIOMETRIC_GET_ATTRIBUTES;
constexpr ULONG kReset = IOCTL_BIOMETRIC_RESET;
constexpr ULONG kStatus = IOCTL_BIOMETRIC_GET_SENSOR_STATUS;
constexpr ULONG kCalibrate = IOCTL_BIOMETRIC_CALIBRATE;

INSTANTIATE_TEST_SUITE_P(
    Codes, PublicBufferRule,
    ::testing::Values(
        // none, under 4, exactly 4, one short, exact, longer
        BufferRuleCase{"attributes", kAttributes, 0, E_INVALIDARG, 0, 0},
        BufferRuleCase{"attributes", kAttributes, 3, E_INVALIDARG, 0, 0},
        BufferRuleCase{"attributes", kAttributes, 4, STATUS_SUCCESS, 4, 1580},
        BufferRuleCase{"attributes", kAttributes, 1579, STATUS_SUCCESS, 4, 1580},
        BufferRuleCase{"attributes", kAttributes, 1580, STATUS_SUCCESS, 1580, 1580},
        BufferRuleCase{"attributes", kAttributes, 2000, STATUS_SUCCESS, 1580, 1580},
        BufferRuleCase{"reset", kReset, 0, E_INVALIDARG, 0, 0},
        BufferRuleCase{"reset", kReset, 3, E_INVALIDARG, 0, 0},
        BufferRuleCase{"reset", kReset, 4, STATUS_SUCCESS, 4, 8},
        BufferRuleCase{"reset", kReset, 6, STATUS_SUCCESS, 4, 8},
        BufferRuleCase{"reset", kReset, 8, STATUS_SUCCESS, 8, 8},
        BufferRuleCase{"reset", kReset, 12, STATUS_SUCCESS, 8, 8},
        BufferRuleCase{"status", kStatus, 0, E_INVALIDARG, 0, 0},
        BufferRuleCase{"status", kStatus, 3, E_INVALIDARG, 0, 0},
        BufferRuleCase{"status", kStatus, 4, STATUS_SUCCESS, 4, 20},
        BufferRuleCase{"status", kStatus, 19, STATUS_SUCCESS, 4, 20},
        BufferRuleCase{"status", kStatus, 20, STATUS_SUCCESS, 20, 20},
        BufferRuleCase{"status", kStatus, 64, STATUS_SUCCESS, 20, 20},
        // Calibration: 8 bytes are enough for its header; 16 hold the whole record. It
        // never reports more bytes than the buffer holds.
        BufferRuleCase{"calibrate", kCalibrate, 0, E_INVALIDARG, 0, 0},
        BufferRuleCase{"calibrate", kCalibrate, 3, E_INVALIDARG, 0, 0},
        BufferRuleCase{"calibrate", kCalibrate, 4, STATUS_SUCCESS, 4, 8},
        BufferRuleCase{"calibrate", kCalibrate, 7, STATUS_SUCCESS, 4, 8},
        BufferRuleCase{"calibrate", kCalibrate, 8, STATUS_SUCCESS, 8, 16},
        BufferRuleCase{"calibrate", kCalibrate, 15, STATUS_SUCCESS, 8, 16},
        BufferRuleCase{"calibrate", kCalibrate, 16, STATUS_SUCCESS, 16, 16},
        BufferRuleCase{"calibrate", kCalibrate, 24, STATUS_SUCCESS, 16, 16}));

using PublicRecords = HostedDriver;

// Stores each UTF-16 unit as two little-endian bytes and writes no terminator. The terminator and
// the rest of the field come from the record's zero fill, so the record must be zeroed and large
// enough beforehand.
void PutWide(std::vector<std::uint8_t>& record, std::size_t offset, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) le::Store16(record, offset + 2 * i, text[i]);
}

TEST_F(PublicRecords, AttributesCarryTheSensorDescription) {
  using A = WINBIO_SENSOR_ATTRIBUTES;
  // Starting from zeros makes the comparison cover the unused name characters and the fields not
  // set below as well: the driver has to return them as zero.
  std::vector<std::uint8_t> expected(sizeof(A), 0);
  le::Store32(expected, offsetof(A, PayloadSize), 1580);
  le::Store32(expected, offsetof(A, WinBioVersion), 1);
  // Firmware 2.4.0.7 of the default bridge: information block 10 bytes 3 and 2.
  le::Store32(expected, offsetof(A, FirmwareVersion) + offsetof(WINBIO_VERSION, MajorVersion), 2);
  le::Store32(expected, offsetof(A, FirmwareVersion) + offsetof(WINBIO_VERSION, MinorVersion), 4);
  le::Store32(expected, offsetof(A, SensorType), 8);
  le::Store32(expected, offsetof(A, SensorSubType), 2);
  le::Store32(expected, offsetof(A, Capabilities), 0x211);
  PutWide(expected, offsetof(A, ManufacturerName), u"Quorvat");
  PutWide(expected, offsetof(A, ModelName), u"Zivovozurudov Uza Vavedu Veriru");
  PutWide(expected, offsetof(A, SerialNumber), u"201801010001");
  le::Store32(expected, offsetof(A, SupportedFormatEntries), 1);
  // The format is a pair of 16-bit values, owner then type, so these two stores give the bytes 1B
  // 00 01 04.
  le::Store16(expected, offsetof(A, SupportedFormat), 0x001B);
  le::Store16(expected, offsetof(A, SupportedFormat) + 2, 0x0401);

  const Reply reply = Send(IOCTL_BIOMETRIC_GET_ATTRIBUTES, {}, sizeof(A));
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  ASSERT_EQ(reply.information, sizeof(A));
  EXPECT_EQ(reply.output, expected);
}

TEST_F(PublicRecords, ResetAndStatusRecords) {
  const Reply reset = Send(IOCTL_BIOMETRIC_RESET, {}, 8);
  // Only the low byte of PayloadSize is nonzero; the four bytes after it are the result, where
  // zero means success.
  EXPECT_EQ(reset.output, (std::vector<std::uint8_t>{8, 0, 0, 0, 0, 0, 0, 0}));

  const Reply status = Send(IOCTL_BIOMETRIC_GET_SENSOR_STATUS, {}, 20);
  std::vector<std::uint8_t> ready(20, 0);
  ready[0] = 20;
  // The sensor status sits at offset 8, behind the 4-byte PayloadSize and the 4-byte result. Its
  // value fits in one byte, so the upper bytes of the little-endian field stay zero.
  ready[8] = WINBIO_SENSOR_READY;
  EXPECT_EQ(status.output, ready);

  const Reply calibrate = Send(IOCTL_BIOMETRIC_CALIBRATE, {}, 16);
  EXPECT_EQ(calibrate.output, (std::vector<std::uint8_t>{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace ferrowyn::testing
