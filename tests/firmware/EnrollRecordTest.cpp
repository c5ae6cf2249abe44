// The enrol-record codes as a privileged client sends them: the record behind its five-byte
// header, kept by a plain read only while the pipe is open, the pipe below the file root,
// and short or missing input and output handled without reading or writing past them.
#include <gtest/gtest.h>

#include "common/MocIoctl.h"
#include "driver/record/EnrollRecord.h"
#include "platform/win32/NamedPipe.h"
#include "tests/firmware/DriverOnBridge.h"

namespace firmware_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The size goes out as a four-byte little-endian field; each cast keeps the low byte of its shift,
// so 16 becomes 10 00 00 00.
Bytes SizeInput(std::uint32_t size) {
  return {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size >> 16),
          static_cast<std::uint8_t>(size >> 24)};
}

class EnrollRecord : public DriverOnBridge {
 protected:
  Reply Begin(std::uint32_t size) { return Send(IOCTL_MOC_RECORD_BEGIN, SizeInput(size)); }
  Reply Pipe(std::uint8_t command) { return Send(IOCTL_MOC_RECORD_PIPE, Bytes{command}); }
  Reply Read(std::size_t output) { return Send(IOCTL_MOC_RECORD_READ, {}, output); }
  Reply ReadFree(std::size_t output) { return Send(IOCTL_MOC_RECORD_READ_FREE, {}, output); }
  // Checks the file root on disk rather than the driver's own handle, so it also catches a pipe
  // file left behind after a close.
  bool PipeExists() const { return std::filesystem::exists(root_ / "Pipe" / "EnrollRecordPipe"); }

  // The reply: status byte 0, the capture detail, then zeros (the record's, or those the
  // driver writes where the record does not reach: the output buffer is not zeroed for it).
  static Bytes Expected(std::size_t output, const Bytes& detail = {0xFF, 0xFF, 0xFF, 0xFF}) {
    // The copy starts after the status byte and does no bounds check, so output must be at least
    // one more than the detail's length. Expected(21) is 00, four FF and sixteen zeros; replies
    // shorter than the header are spelled out by hand instead.
    Bytes bytes(output, 0);
    std::copy(detail.begin(), detail.end(), bytes.begin() + 1);
    return bytes;
  }
};

TEST_F(EnrollRecord, APlainReadWithoutPipeReleasesTheRecord) {
  EXPECT_EQ(Begin(16).status, STATUS_SUCCESS);
  // 21 is the five-byte header plus the sixteen record bytes.
  Reply reply = Read(21);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, 21u);
  EXPECT_EQ(reply.output, Expected(21));
  EXPECT_EQ(device_->EnrollRecord, nullptr);

  reply = Read(21);  // the record is gone: the header only
  // The count stays 21 with no record behind the header, so a client cannot tell from the length
  // that the record is gone.
  EXPECT_EQ(reply.information, 21u);
  EXPECT_EQ(reply.output, Expected(21));
  EXPECT_EQ(device_->RecordSize, 16u);  // the size stays
}

TEST_F(EnrollRecord, TheHeaderCarriesTheLastCaptureDetail) {
  // The first byte of the block must not show up in the reply: the detail starts at 0x11. The
  // output of 7 is the header plus the two record bytes.
  device_->CaptureStatusBlock = {0x00, 0x11, 0x22, 0x33, 0x44};
  device_->RecordStatusBytes = {0xA0, 0xA1, 0, 0};  // only the third and fourth are read
  ASSERT_EQ(Begin(2).status, STATUS_SUCCESS);
  EXPECT_EQ(ReadFree(7).output, Expected(7, {0x11, 0x22, 0x33, 0x44}));
}

TEST_F(EnrollRecord, AnOpenPipeKeepsTheRecordForPlainReadsOnly) {
  ASSERT_EQ(Pipe(kRecordPipeCreate).status, STATUS_SUCCESS);
  EXPECT_TRUE(PipeExists());
  ASSERT_EQ(Begin(16).status, STATUS_SUCCESS);
  EXPECT_EQ(Read(21).output, Expected(21));
  EXPECT_EQ(Read(21).output, Expected(21));
  EXPECT_NE(device_->EnrollRecord, nullptr);  // kept by both plain reads
  // The releasing read drops the record even though the pipe is still open.
  EXPECT_EQ(ReadFree(21).output, Expected(21));
  EXPECT_EQ(device_->EnrollRecord, nullptr);

  ASSERT_EQ(Pipe(kRecordPipeClose).status, STATUS_SUCCESS);
  // Closing the pipe also zeroes the size, whereas a read that releases the record leaves it.
  EXPECT_EQ(device_->RecordSize, 0u);
  EXPECT_EQ(device_->RecordPipe, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(PipeExists());
}

TEST_F(EnrollRecord, CreatingAgainReplacesThePipeAndKeepsTheRecord) {
  ASSERT_EQ(Pipe(kRecordPipeCreate).status, STATUS_SUCCESS);
  ASSERT_EQ(Begin(4).status, STATUS_SUCCESS);
  ASSERT_EQ(Pipe(kRecordPipeCreate).status, STATUS_SUCCESS);
  // One instance means the first pipe was closed before or as the second was made, not left open
  // beside it.
  EXPECT_EQ(ferrowyn::win32::NamedPipeInstances(kEnrollRecordPipeName), 1u);
  EXPECT_EQ(Read(9).output, Expected(9));
  EXPECT_NE(device_->EnrollRecord, nullptr);
  EXPECT_EQ(Pipe(kRecordPipeClose).status, STATUS_SUCCESS);
  // The record is still held at this point, so the close itself has to free it.
  EXPECT_EQ(device_->EnrollRecord, nullptr);
}

struct PipeCommandCase {
  const char* label;
  // The whole input, so that a case can send no byte at all, which Pipe() cannot do.
  Bytes input;
  NTSTATUS status;
};

class PipeCommandsThatDoNothing : public EnrollRecord, public testing::WithParamInterface<PipeCommandCase> {};

TEST_P(PipeCommandsThatDoNothing, LeaveRecordAndPipeAlone) {
  // Begun without a pipe, so a command that wrongly freed the record or reset its size would show
  // in the checks below.
  ASSERT_EQ(Begin(8).status, STATUS_SUCCESS);
  EXPECT_EQ(Send(IOCTL_MOC_RECORD_PIPE, GetParam().input).status, GetParam().status);
  EXPECT_EQ(device_->RecordSize, 8u);
  EXPECT_NE(device_->EnrollRecord, nullptr);
  EXPECT_FALSE(PipeExists());
}

INSTANTIATE_TEST_SUITE_P(Cases, PipeCommandsThatDoNothing,
                         testing::Values(PipeCommandCase{"CloseWithoutPipe", {2}, STATUS_SUCCESS},
                                         PipeCommandCase{"OtherCommand", {3}, STATUS_SUCCESS},
                                         PipeCommandCase{"NoCommandByte", {}, STATUS_INVALID_PARAMETER}),
                         [](const testing::TestParamInfo<PipeCommandCase>& info) {
                           // The label becomes part of the test's name, so it must be unique and
                           // made of letters, digits or underscores.
                           return std::string(info.param.label);
                         });

TEST_F(EnrollRecord, APipeThatCannotBeCreatedFailsTheRequest) {
  ferrowyn::faults::Arm("CreateNamedPipeW", {.value = ERROR_PIPE_BUSY});
  // The client gets the general failure status, not one made from the pipe error.
  EXPECT_EQ(Pipe(kRecordPipeCreate).status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(device_->RecordPipe, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(PipeExists());
}

TEST_F(EnrollRecord, ShortInputIsNotRead) {
  ASSERT_EQ(Begin(8).status, STATUS_SUCCESS);
  // One byte short of a size field. Read anyway, these bytes would give 16 and replace the 8
  // checked below.
  EXPECT_EQ(Send(IOCTL_MOC_RECORD_BEGIN, Bytes{0x10, 0, 0}).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(device_->RecordSize, 8u);
}

TEST_F(EnrollRecord, AnOversizedRecordIsRefusedAndTheCurrentOneStays) {
  ASSERT_EQ(Begin(8).status, STATUS_SUCCESS);
  // Adding the five header bytes to this size in 32 bits would wrap round to 4, so the limit has
  // to be checked on the size itself.
  EXPECT_EQ(Begin(0xFFFFFFFF).status, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(Begin(kMaxEnrollRecordSize + 1).status, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(device_->RecordSize, 8u);
  EXPECT_EQ(Read(13).output, Expected(13));
  // The limit is inclusive: this size is accepted, one more is refused above.
  EXPECT_EQ(Begin(kMaxEnrollRecordSize).status, STATUS_SUCCESS);
}

// Output shorter than the reply: written as far as it goes, never further.
TEST_F(EnrollRecord, AShortOutputGetsWhatFits) {
  ASSERT_EQ(Begin(16).status, STATUS_SUCCESS);
  // Room for the header and four of the sixteen record bytes.
  Reply reply = Read(9);
  EXPECT_EQ(reply.information, 9u);
  EXPECT_EQ(reply.output, (Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  // With no pipe open, the plain read above released the record, so a new one is needed.
  ASSERT_EQ(Begin(16).status, STATUS_SUCCESS);
  // This output ends inside the header, after two of the four detail bytes.
  reply = ReadFree(3);
  EXPECT_EQ(reply.output, (Bytes{0, 0xFF, 0xFF}));
  reply = Read(0);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, 0u);
}

TEST_F(EnrollRecord, ARecordOfSizeZeroReadsAsTheHeader) {
  ASSERT_EQ(Begin(0).status, STATUS_SUCCESS);
  // Five bytes are the header alone; a size of zero is a valid record, not an error.
  EXPECT_EQ(Read(5).output, Expected(5));
}

}  // namespace
}  // namespace firmware_test
