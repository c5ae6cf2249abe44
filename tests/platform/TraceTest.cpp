// Trace providers and the message sink: the enable callback sees the session's level and
// flags, a disable reaches it as WMI_DISABLE_EVENTS, records keep the argument bytes, and
// registered formats turn them into text.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/Faults.h"
#include "platform/trace/Trace.h"
#include "platform/win32/Win32.h"

namespace {

constexpr GUID kControl = {0x1b2c3d4e, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kMessages = {0x9a8b7c6d, 0x3333, 0x4444, {8, 7, 6, 5, 4, 3, 2, 1}};
// The four bits are 1, 2, 8 and 32, which add up to the 43 asserted below.
constexpr ULONG kFlags = TRACE_MESSAGE_SEQUENCE | TRACE_MESSAGE_GUID | TRACE_MESSAGE_TIMESTAMP |
                         TRACE_MESSAGE_SYSTEMINFO;
static_assert(kFlags == 43);

// What a provider's control block keeps, as the deliverables' callbacks do.
struct ControlBlock {
  ULONG lastRequest = 0;
  // Goes on counting over a disable, which clears the other results.
  int calls = 0;
  TRACEHANDLE logger = 0;
  UCHAR level = 0;
  ULONG flags = 0;
};

// Records the request and then acts on it. On an enable, the buffer gives the logger handle, and
// level and flags are asked from that handle, so it must be read first. On a disable, the block is
// rebuilt from the request and the call count alone, which puts logger, level and flags back to 0:
// after one enable and one disable, calls is 2 and logger is 0.
ULONG ControlCallback(WMIDPREQUESTCODE request, PVOID context, ULONG* bufferSize, PVOID buffer) {
  UNREFERENCED_PARAMETER(bufferSize);
  auto* block = static_cast<ControlBlock*>(context);
  // Written before the branches, so a request that is refused below is recorded as well.
  block->lastRequest = request;
  ++block->calls;
  if (request == WMI_ENABLE_EVENTS) {
    block->logger = GetTraceLoggerHandle(buffer);
    block->level = GetTraceEnableLevel(block->logger);
    block->flags = GetTraceEnableFlags(block->logger);
  } else if (request == WMI_DISABLE_EVENTS) {
    *block = ControlBlock{request, block->calls};
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}

class TraceProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default session level is shared by the whole process, so it is saved here and put back
    // in TearDown.
    savedLevel_ = ferrowyn::trace::DefaultSessionLevel();
    // With level 0 the default session does not enable the provider at registration, so a test
    // starts with a callback count of 0.
    ferrowyn::trace::SetDefaultSessionLevel(0);
    ferrowyn::trace::ClearCaptured();
    ASSERT_EQ(RegisterTraceGuidsW(ControlCallback, &block_, &kControl, 0, nullptr, nullptr, nullptr, &registration_),
              ERROR_SUCCESS);
    ASSERT_NE(registration_, 0u);
  }
  void TearDown() override {
    // Zero means that there is nothing to unregister: SetUp failed, or the test did it itself and
    // cleared the field.
    if (registration_) UnregisterTraceGuids(registration_);
    ferrowyn::trace::SetDefaultSessionLevel(savedLevel_);
  }

  // The registered callback writes here through its context pointer. TearDown unregisters before
  // this member is destroyed.
  ControlBlock block_;
  TRACEHANDLE registration_ = 0;
  UCHAR savedLevel_ = 0;
};

TEST_F(TraceProvider, EnableCallbackReceivesLevelAndFlags) {
  EXPECT_EQ(block_.calls, 0) << "no session was on at registration";
  ASSERT_TRUE(ferrowyn::trace::EnableProvider(kControl, TRACE_LEVEL_INFORMATION, 0x1));
  EXPECT_EQ(block_.lastRequest, WMI_ENABLE_EVENTS);
  EXPECT_NE(block_.logger, 0u);
  // The two handles have different uses: the registration handle is for unregistering, the logger
  // handle for sending messages.
  EXPECT_NE(block_.logger, registration_);
  EXPECT_EQ(block_.level, TRACE_LEVEL_INFORMATION);
  EXPECT_EQ(block_.flags, 0x1u);

  // No provider was registered under this GUID, so there is nothing to enable.
  const GUID unknown = {0xdead, 0, 0, {}};
  EXPECT_FALSE(ferrowyn::trace::EnableProvider(unknown, 4, 1));
}

TEST_F(TraceProvider, DisabledProviderGetsDisableAndItsLoggerIsDropped) {
  ASSERT_TRUE(ferrowyn::trace::EnableProvider(kControl, TRACE_LEVEL_ERROR, 0x3));
  // Copied before the disable, because the callback sets block_.logger to 0 and the checks below
  // need the old handle.
  const TRACEHANDLE logger = block_.logger;
  ASSERT_TRUE(ferrowyn::trace::DisableProvider(kControl));
  EXPECT_EQ(block_.lastRequest, WMI_DISABLE_EVENTS);
  EXPECT_EQ(block_.logger, 0u);
  EXPECT_EQ(GetTraceEnableLevel(logger), 0);

  const std::uint32_t value = 1;
  EXPECT_EQ(TraceMessage(logger, kFlags, &kMessages, 1, &value, sizeof value, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(ferrowyn::trace::Captured().empty());
}

TEST_F(TraceProvider, CapturedRecordHoldsTheArgumentBytes) {
  ASSERT_TRUE(ferrowyn::trace::EnableProvider(kControl, TRACE_LEVEL_VERBOSE, 0xFFFFFFFF));
  const std::uint32_t value = 0x2A;
  // The array includes its terminator, so sizeof text is 4 and the captured argument ends in a
  // zero byte.
  const char text[] = "abc";
  ASSERT_EQ(TraceMessage(block_.logger, kFlags, &kMessages, 7, &value, sizeof value, text, sizeof text, nullptr),
            ERROR_SUCCESS);

  const auto records = ferrowyn::trace::Captured();
  ASSERT_EQ(records.size(), 1u);
  const auto& record = records[0];
  EXPECT_TRUE(record.controlGuid == kControl);
  EXPECT_TRUE(record.messageGuid == kMessages);
  EXPECT_EQ(record.number, 7);
  EXPECT_EQ(record.flags, kFlags);
  EXPECT_EQ(record.level, 0) << "no format registered";
  using Bytes = std::vector<std::uint8_t>;
  ASSERT_EQ(record.arguments.size(), 2u);
  EXPECT_EQ(record.arguments[0], (Bytes{0x2A, 0, 0, 0}));
  EXPECT_EQ(record.arguments[1], (Bytes{'a', 'b', 'c', 0}));
  // Without a format the text is the arguments in hex, parted by a space: 0x2A is stored as 2A 00
  // 00 00, and "abc" with its terminator as 61 62 63 00.
  EXPECT_EQ(record.text, "2A000000 61626300");
}

TEST_F(TraceProvider, UnregisteredProviderIsGone) {
  ASSERT_TRUE(ferrowyn::trace::EnableProvider(kControl, 4, 1));
  ASSERT_EQ(UnregisterTraceGuids(registration_), ERROR_SUCCESS);
  // Taken after the unregistration, so the comparison covers just the enable attempt that follows.
  const int calls = block_.calls;
  EXPECT_FALSE(ferrowyn::trace::EnableProvider(kControl, 4, 1));
  EXPECT_EQ(block_.calls, calls) << "no callback after unregistration";
  EXPECT_EQ(TraceMessage(block_.logger, kFlags, &kMessages, 1, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(UnregisterTraceGuids(registration_), ERROR_INVALID_PARAMETER);
  // Keeps TearDown from unregistering the same handle again.
  registration_ = 0;
}

TEST_F(TraceProvider, DefaultSessionEnablesAtRegistrationAndPrintsLines) {
  // A control GUID of its own, since the fixture has already registered kControl while the default
  // level was 0.
  const GUID control = {0x5555, 1, 2, {9}};
  // Has to be set before the registration below, because that is when the default session enables
  // a provider.
  ferrowyn::trace::SetDefaultSessionLevel(TRACE_LEVEL_WARNING);
  ferrowyn::trace::RegisterProviderName(control, "Sample");
  ferrowyn::trace::RegisterMessageFormat(kMessages, 30, TRACE_LEVEL_ERROR, "failed with %x");
  ferrowyn::trace::RegisterMessageFormat(kMessages, 31, TRACE_LEVEL_VERBOSE, "chatter");
  ControlBlock other;
  TRACEHANDLE registration = 0;
  // The callback runs during this call, so the block is filled by the time it returns.
  ASSERT_EQ(RegisterTraceGuidsW(ControlCallback, &other, &control, 0, nullptr, nullptr, nullptr, &registration),
            ERROR_SUCCESS);
  EXPECT_EQ(other.lastRequest, WMI_ENABLE_EVENTS);
  EXPECT_EQ(other.level, TRACE_LEVEL_WARNING);
  EXPECT_EQ(other.flags, 0xFFFFFFFFu);

  const std::uint32_t status = 0xC0000001;
  ::testing::internal::CaptureStderr();
  // Message 30 has level 2, which is within the session's level 3, so it is printed, with its
  // argument 0xC0000001 through %x. Message 31 has level 5 and is captured but not printed.
  TraceMessage(other.logger, kFlags, &kMessages, 30, &status, sizeof status, nullptr);
  TraceMessage(other.logger, kFlags, &kMessages, 31, nullptr);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "[trace] Sample #30 L2: failed with c0000001\n") << "a level-5 message stays silent at 3";
  EXPECT_EQ(ferrowyn::trace::Captured().size(), 2u) << "the capture keeps every level";
  UnregisterTraceGuids(registration);
}

TEST_F(TraceProvider, CaptureKeepsTheLastTenThousandRecords) {
  ASSERT_TRUE(ferrowyn::trace::EnableProvider(kControl, 5, 1));
  // Sends the values 0 to 10000, one record more than the capture holds. Record 0 is pushed out,
  // so the oldest one left carries the value 1, stored as 1, 0, 0, 0.
  for (std::uint32_t i = 0; i < 10001; ++i) TraceMessage(block_.logger, kFlags, &kMessages, 2, &i, sizeof i, nullptr);
  const auto records = ferrowyn::trace::Captured();
  ASSERT_EQ(records.size(), 10000u);
  EXPECT_EQ(records.front().arguments[0], (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

TEST(TraceFaults, RegistrationFaultRegistersNothing) {
  ferrowyn::faults::Scope faults;
  ferrowyn::faults::Arm("RegisterTraceGuidsW", {ERROR_NO_SYSTEM_RESOURCES});
  const GUID control = {0x6666, 0, 0, {}};
  ControlBlock block;
  // A non-zero start value, so the 0 checked below shows that the failed call cleared the handle.
  TRACEHANDLE registration = 77;
  EXPECT_EQ(RegisterTraceGuidsW(ControlCallback, &block, &control, 0, nullptr, nullptr, nullptr, &registration),
            ERROR_NO_SYSTEM_RESOURCES);
  EXPECT_EQ(registration, 0u);
  EXPECT_FALSE(ferrowyn::trace::EnableProvider(control, 4, 1));
}

TEST(InFlightRecorder, RunsFromStartToStopAndItsStartCanFail) {
  // The address of this variable identifies the recorder in the start, stop and query calls.
  int driverObject = 0;
  WppAutoLogStart(&driverObject, nullptr);
  EXPECT_TRUE(ferrowyn::trace::InFlightRecorderRunning(&driverObject));
  WppAutoLogStop(&driverObject);
  EXPECT_FALSE(ferrowyn::trace::InFlightRecorderRunning(&driverObject));

  ferrowyn::faults::Scope faults;
  // Armed after a start that worked with the same address, so the second start can differ only
  // through the fault.
  ferrowyn::faults::Arm("WppAutoLogStart", {1});
  WppAutoLogStart(&driverObject, nullptr);
  EXPECT_FALSE(ferrowyn::trace::InFlightRecorderRunning(&driverObject));
}

}  // namespace
