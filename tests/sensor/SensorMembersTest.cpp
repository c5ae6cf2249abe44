// The sensor members outside the capture: Attach and its failures, the status and reset
// requests, mode, indicator, extended information and the control members' argument rules;
// and the capture reply's reader on replies whose offsets and sizes do not fit.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "adapter/relay/CMocSecureConnect.h"
#include "adapter/sensor/CaptureReply.h"
#include "adapter/sensor/SensorContext.h"
#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "platform/win32/Win32.h"
#include "tests/sensor/SensorOnBridge.h"

namespace ferrowyn::testing {
namespace {

class SensorMembers : public SensorOnBridge {};

TEST_F(SensorMembers, AttachBuildsTheContextAndRefusesASecondOne) {
  Start();
  SensorContext* context = Context();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->CaptureStatus, 255);
  EXPECT_EQ(context->FirstEnrollCapture, 1u);
  EXPECT_EQ(context->CaptureBufferSize, 161u);
  EXPECT_EQ(context->AttributesSize, 1580u);
  ASSERT_NE(context->SecureConnect, nullptr);
  EXPECT_EQ(context->SecureConnect->OutputSize, 3359u);
  EXPECT_EQ(context->SecureConnect->EntryCount, 3u);
  EXPECT_NE(context->Overlapped.hEvent, nullptr);
  EXPECT_EQ(Sensor()->Attach(&pipeline_), WINBIO_E_INVALID_DEVICE_STATE);
  EXPECT_EQ(Context(), context);
}

struct AttachFault {
  const char* name;
  const char* call;
  std::uint32_t skip;  // uses of the call that pass first
};

class SensorAttachFailure : public SensorOnBridge, public ::testing::WithParamInterface<AttachFault> {};

// A failed Attach leaves the slot empty and nothing allocated, so the service may attach again.
TEST_P(SensorAttachFailure, LeavesNothingBehind) {
  Start();
  ASSERT_EQ(Sensor()->Detach(&pipeline_), S_OK);
  const std::size_t blocks = ferrowyn::win32::HeapAllocationCount();
  ferrowyn::faults::Arm(GetParam().call, {.value = 8, .skip = GetParam().skip});
  EXPECT_EQ(Sensor()->Attach(&pipeline_), E_OUTOFMEMORY);
  ferrowyn::faults::DisarmAll();
  EXPECT_EQ(pipeline_.SensorContext, nullptr);
  EXPECT_EQ(ferrowyn::win32::HeapAllocationCount(), blocks);
  EXPECT_EQ(Sensor()->Attach(&pipeline_), S_OK);
}

// Attach's blocks in order: the context, the relay, its table copy, its two buffers.
INSTANTIATE_TEST_SUITE_P(Steps, SensorAttachFailure,
                         ::testing::Values(AttachFault{"Context", "HeapAlloc", 0}, AttachFault{"Event", "CreateEventW", 0},
                                           AttachFault{"Relay", "HeapAlloc", 1}, AttachFault{"TableCopy", "HeapAlloc", 2},
                                           AttachFault{"ResponseBuffer", "HeapAlloc", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SensorMembers, StatusResetAndTheValueMembers) {
  Start();
  WINBIO_SENSOR_STATUS status = 99;
  EXPECT_EQ(Sensor()->QueryStatus(&pipeline_, &status), S_OK);
  EXPECT_NE(status, 0u);
  EXPECT_EQ(Sensor()->Reset(&pipeline_), S_OK);

  struct ModeCase {
    WINBIO_SENSOR_MODE mode;
    HRESULT result;
  };
  for (const ModeCase& c : {ModeCase{0, S_OK}, ModeCase{4, S_OK}, ModeCase{5, WINBIO_E_INVALID_SENSOR_MODE}})
    EXPECT_EQ(Sensor()->SetMode(&pipeline_, c.mode), c.result) << c.mode;
  struct IndicatorCase {
    WINBIO_INDICATOR_STATUS value;
    HRESULT result;
  };
  for (const IndicatorCase& c : {IndicatorCase{0, E_POINTER}, IndicatorCase{1, S_OK}, IndicatorCase{2, S_OK},
                                 IndicatorCase{3, E_INVALIDARG}})
    EXPECT_EQ(Sensor()->SetIndicatorStatus(&pipeline_, c.value), c.result) << c.value;
  EXPECT_EQ(Sensor()->GetIndicatorStatus(&pipeline_, nullptr), E_NOTIMPL);

  std::array<std::uint8_t, 12> info;
  info.fill(0xA5);
  EXPECT_EQ(Sensor()->QueryExtendedInfo(&pipeline_, reinterpret_cast<PWINBIO_EXTENDED_SENSOR_INFO>(info.data()), 7),
            E_INVALIDARG);
  EXPECT_EQ(Sensor()->QueryExtendedInfo(&pipeline_, reinterpret_cast<PWINBIO_EXTENDED_SENSOR_INFO>(info.data()), 8),
            S_OK);
  EXPECT_EQ(ferrowyn::le::Load32(info, 0), 0u);
  EXPECT_EQ(ferrowyn::le::Load32(info, 4), 8u);
  EXPECT_EQ(info[8], 0xA5);  // the first 8 bytes only

  LPOVERLAPPED overlapped = nullptr;
  EXPECT_EQ(Sensor()->StartCapture(&pipeline_, 0, &overlapped), E_POINTER);
  WINBIO_REJECT_DETAIL reject = 0;
  EXPECT_EQ(Sensor()->PushDataToEngine(&pipeline_, 0, 0, &reject), E_INVALIDARG);
  EXPECT_EQ(Sensor()->PushDataToEngine(&pipeline_, 1, 0, &reject), WINBIO_E_NO_CAPTURE_DATA);
}

struct ControlCase {
  const char* name;
  bool privileged;
  ULONG code;
  SIZE_T sendSize, receiveSize;
  HRESULT result;
};

class SensorControlCodes : public SensorOnBridge, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(SensorControlCodes, ForwardOnlyTheirTwoCodesWithTheirSizes) {
  const ControlCase& c = GetParam();
  Start();
  bridge_->ClearLog();
  std::array<UCHAR, 64> send{1}, receive;
  receive.fill(0xA5);
  SIZE_T received = 99;
  ULONG status = 99;
  const auto member = c.privileged ? Sensor()->ControlUnitPrivileged : Sensor()->ControlUnit;
  EXPECT_EQ(member(&pipeline_, c.code, send.data(), c.sendSize, receive.data(), c.receiveSize, &received, &status),
            c.result);
  if (c.result != S_OK || !c.privileged) {
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(status, 0u);
  }
  if (c.receiveSize > 0 && c.result != S_OK) EXPECT_EQ(receive[0], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SensorControlCodes,
    ::testing::Values(ControlCase{"PlainRecordPipe", false, IOCTL_MOC_RECORD_PIPE, 2, 0, S_OK},
                      ControlCase{"PlainVersion", false, IOCTL_MOC_GET_VERSION_INFO, 0, 31, S_OK},
                      ControlCase{"PlainOther", false, IOCTL_MOC_IDENTIFY, 0, 32, E_INVALIDARG},
                      ControlCase{"RecordPipeTwoBytes", true, IOCTL_MOC_RECORD_PIPE, 2, 0, E_INVALIDARG},
                      ControlCase{"VersionShortBuffer", true, IOCTL_MOC_GET_VERSION_INFO, 0, 31, E_INVALIDARG},
                      ControlCase{"Version", true, IOCTL_MOC_GET_VERSION_INFO, 0, 32, S_OK},
                      ControlCase{"PrivilegedOther", true, IOCTL_MOC_IDENTIFY, 0, 32, E_INVALIDARG}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader of the capture reply on crafted replies: the status byte and the sample are
// read only inside the 161 bytes.
struct ReplyCase {
  const char* name;
  std::uint32_t standardOffset;
  std::uint32_t sampleSize;
  bool fits;
  std::size_t statusAt;
};

class CaptureReplyReader : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CaptureReplyReader, ReadsOnlyInsideTheBuffer) {
  const ReplyCase& c = GetParam();
  std::array<std::uint8_t, kCaptureBufferSize> reply{};
  ferrowyn::le::Store32(reply, capture_reply::kSampleSizeOffset, c.sampleSize);
  ferrowyn::le::Store32(reply, capture_reply::kStandardOffsetField, c.standardOffset);
  if (c.fits) reply[c.statusAt] = 7;
  const capture_reply::Reading reading = capture_reply::Read(reply);
  EXPECT_EQ(reading.fits, c.fits);
  EXPECT_EQ(reading.status, c.fits ? 7 : 255);
}

INSTANTIATE_TEST_SUITE_P(Replies, CaptureReplyReader,
                         ::testing::Values(ReplyCase{"Driver", 80, 136, true, 156},
                                           ReplyCase{"Refusal", 0, 0, true, 76},
                                           ReplyCase{"LastByte", 84, 141, true, 160},
                                           ReplyCase{"StatusPastTheEnd", 85, 136, false, 0},
                                           ReplyCase{"OffsetThatWouldWrap", 0xFFFFFFFF, 136, false, 0},
                                           ReplyCase{"SampleTooLarge", 80, 142, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrowyn::testing
