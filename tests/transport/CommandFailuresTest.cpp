// How a plain command fails, step by step: argument tests, transfer failures, a failed
// status byte, and the device answers that are too short to be read as success. Each row
// scripts the device, runs one command and names the DeviceErrorCode it must give (and,
// for the protocol object's form, the NTSTATUS).
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "driver/protocol/ChannelCommands.h"
#include "driver/protocol/DeviceErrorCode.h"
#include "driver/protocol/DownloadCommands.h"
#include "tests/transport/TransportFixture.h"

namespace transport_test {
namespace {

// Checks which error a plain command reports when a given step goes wrong. A row's script queues
// the device's writes and reads, its run function issues one command on a Target, and the
// resulting Outcome is compared with the row's code and, for the protocol object's form, its
// NTSTATUS. The later tests look at what a single code can't show: reply buffers, the error
// argument, traces, pipe resets, and how the codes are put together. This constant presets `error`
// with a pattern, so a test can tell an untouched value from a written 0.
constexpr ULONG kUnwritten = 0xA5A5A5A5;

// Holds the result of either command form. Commands on the channel or link return just a code, so
// protocolForm tells the test whether status means anything.
struct Outcome {
  bool protocolForm;
  NTSTATUS status;  // protocol form only
  ULONG code;       // the DeviceErrorCode: `error` of the protocol form, or the result
};

struct Target {
  CDevProtocol& protocol;
  CDevChannel* channel;
  CDevLink* link;
};

// Code is 0 on success whatever `error` holds, because a successful command leaves that argument
// alone. The test bodies call another Protocol, the one without arguments.
Outcome Protocol(NTSTATUS status, ULONG error) { return {true, status, NT_SUCCESS(status) ? 0 : error}; }
// STATUS_SUCCESS is only a filler here; the test skips the status when protocolForm is false.
Outcome Channel(ULONG code) { return {false, STATUS_SUCCESS, code}; }

// The expected code reads as 0xE, two hex digits of command id, one of step and four of Win32
// error. 0xE0E10057 is thus id 0x0E, step 1, error 0x57 (87, invalid parameter).
struct FailureCase {
  const char* name;
  std::function<void(ScriptedBackend&)> script;
  std::function<Outcome(Target&)> run;
  ULONG code;
  NTSTATUS status = STATUS_SUCCESS;  // expected of the protocol form
  // Set for rows refused at their arguments: the backend's log must then stay empty.
  bool sendsNothing = false;
};

Outcome DeleteTemplateP(Target& t) {
  ULONG error = kUnwritten;
  return Protocol(t.protocol.CmdDeleteTemplate(1, error), error);
}
// Takes the buffer and length from the row so that bad ones can be passed; AcceptSample9 is the
// valid call.
Outcome AcceptSample(Target& t, UCHAR* reply, ULONG length) {
  ULONG error = kUnwritten;
  return Protocol(t.protocol.CmdAcceptSample(4, reply, length, error), error);
}
Outcome AcceptSample9(Target& t) {
  std::array<UCHAR, 9> reply{};
  return AcceptSample(t, reply.data(), 9);
}
Outcome CaptureStatus(Target& t) {
  std::array<UCHAR, 5> reply{};
  ULONG error = kUnwritten;
  return Protocol(t.protocol.CmdGetCaptureStatus(4, reply.data(), error), error);
}
Outcome StartCapture(Target& t) {
  ULONG error = kUnwritten;
  return Protocol(t.protocol.CmdStartCapture(4, error), error);
}
Outcome DeviceInfo(Target& t) {
  std::array<UCHAR, 2> reply{};
  return Channel(CmdGetDeviceInfo(t.channel, reply.data()));
}
Outcome ReadTemplatesP(Target& t, UCHAR* buffer, ULONG length) {
  ULONG error = kUnwritten;
  return Protocol(t.protocol.CmdReadTemplates(buffer, length, error), error);
}

// For rows that must fail before any transfer, so no answer is needed.
void Nothing(ScriptedBackend&) {}
// Captures by value, because the script runs long after this call has returned.
auto Status(std::uint8_t status, std::uint32_t detail = 0) {
  return [=](ScriptedBackend& b) { b.QueueStatus(status, detail); };
}
// A delivered count of 0 still queues a read that completes with no bytes. That differs from
// queuing nothing, where the read times out.
auto DataThenStatus(std::size_t delivered, std::uint8_t status) {
  return [=](ScriptedBackend& b) {
    b.QueueReadBytes(Bytes(delivered, 0x11));
    b.QueueStatus(status);
  };
}

// A non-null buffer for rows whose length must be refused. Since those commands may not touch it,
// 64 bytes are enough even for the row that claims 0x10000.
std::array<UCHAR, 64> gTable;

const FailureCase kFailureCases[] = {
    // Step 1: argument tests, nothing sent.
    {"AcceptSampleLength8", Nothing, [](Target& t) { return AcceptSample(t, gTable.data(), 8); }, 0xE0E10057,
     STATUS_INVALID_PARAMETER, true},
    {"AcceptSampleNullReply", Nothing, [](Target& t) { return AcceptSample(t, nullptr, 9); }, 0xE0E10057,
     STATUS_INVALID_PARAMETER, true},
    {"CaptureStatusNullReply", Nothing,
     [](Target& t) {
       ULONG error = kUnwritten;
       return Protocol(t.protocol.CmdGetCaptureStatus(4, nullptr, error), error);
     },
     0xE0C10057, STATUS_INVALID_PARAMETER, true},
    {"DeviceInfoNullReply", Nothing, [](Target& t) { return Channel(CmdGetDeviceInfo(t.channel, nullptr)); },
     0xE1710057, STATUS_SUCCESS, true},
    {"ReadTemplatesChannelLength0", Nothing,
     [](Target& t) { return Channel(CmdReadTemplates(t.channel, gTable.data(), 0)); }, 0xE11106F8, STATUS_SUCCESS,
     true},
    {"ReadTemplatesChannelNullAndLength0", Nothing,
     [](Target& t) { return Channel(CmdReadTemplates(t.channel, nullptr, 0)); }, 0xE1110057, STATUS_SUCCESS, true},
    {"ReadTemplatesProtocolLength0", Nothing, [](Target& t) { return ReadTemplatesP(t, gTable.data(), 0); }, 0xE11106F8,
     STATUS_INVALID_BUFFER_SIZE, true},
    {"ReadTemplatesProtocolTooLong", Nothing, [](Target& t) { return ReadTemplatesP(t, gTable.data(), 0x10000); },
     0xE11106F8, STATUS_INVALID_BUFFER_SIZE, true},
    {"DownloadChunkTooLong", Nothing,
     [](Target& t) {
       static const Bytes chunk(0x10000);
       return Channel(t.protocol.CmdDownloadChunk(0, chunk));
     },
     0xE13106F8, STATUS_SUCCESS, true},
    // Step 2: the block write.
    {"StartupBlockWriteNotConnected", [](ScriptedBackend& b) { b.QueueWrite(STATUS_DEVICE_NOT_CONNECTED); },
     [](Target& t) { return Channel(CmdStartup(t.channel)); }, 0xE1620000},
    {"PostUpdateBlockWriteTimesOut", [](ScriptedBackend& b) { b.QueueWrite(STATUS_IO_TIMEOUT); },
     [](Target& t) { return Channel(CmdPostUpdate(t.link)); }, 0xE1520079},
    // Step 3: the data phase.
    {"DeviceInfoReadFails",
     [](ScriptedBackend& b) {
       b.QueueRead({STATUS_UNSUCCESSFUL, {}});
     },
     DeviceInfo, 0xE173001F},
    {"DownloadChunkWriteTimesOut",
     [](ScriptedBackend& b) {
       b.QueueWrite(STATUS_SUCCESS);
       b.QueueWrite(STATUS_IO_TIMEOUT);
     },
     [](Target& t) {
       const std::array<UCHAR, 4> data{1, 2, 3, 4};
       return Channel(t.protocol.CmdDownloadChunk(0, data));
     },
     0xE1330079},
    // Step 4: the status read.
    {"CaptureStatusStatusReadTimesOut", [](ScriptedBackend& b) { b.QueueReadBytes(Bytes(5, 0)); }, CaptureStatus,
     0xE0C40079, STATUS_IO_TIMEOUT},
    // Step 5: a failed status byte.
    {"DeleteTemplateProtocolBadStatus", Status(3, 0x04030201), DeleteTemplateP, 0xE1050017, STATUS_DATA_ERROR},
    {"DeleteTemplateChannelBadStatus", Status(3, 0x04030201),
     [](Target& t) { return Channel(CmdDeleteTemplate(t.channel, 1)); }, 0xE1050017},
    {"DisplayModeBadStatus", Status(1), [](Target& t) { return Channel(CmdDisplayMode(t.channel, 4)); }, 0xE1A50017},
    {"CaptureStatusEmptyDataBadStatus", DataThenStatus(0, 1), CaptureStatus, 0xE0C50017, STATUS_DATA_ERROR},
    // A status block that is empty or short is never a success (step 4).
    {"StartupEmptyStatus", [](ScriptedBackend& b) { b.QueueReadBytes({}); },
     [](Target& t) { return Channel(CmdStartup(t.channel)); }, 0xE1640018},
    {"StartCaptureShortStatus",
     [](ScriptedBackend& b) {
       b.QueueReadBytes({0, 0, 0});
     },
     StartCapture, 0xE0B40018, STATUS_INFO_LENGTH_MISMATCH},
    {"StartCaptureStatusOneByteShort", [](ScriptedBackend& b) { b.QueueReadBytes({0, 0, 0, 0}); }, StartCapture,
     0xE0B40018, STATUS_INFO_LENGTH_MISMATCH},
    {"StartupStatusOneByteShort", [](ScriptedBackend& b) { b.QueueReadBytes({0, 0, 0, 0}); },
     [](Target& t) { return Channel(CmdStartup(t.channel)); }, 0xE1640018},
    {"AcceptSampleShortStatus",
     [](ScriptedBackend& b) {
       b.QueueReadBytes(Bytes(9, 0));
       b.QueueReadBytes({0});
     },
     AcceptSample9, 0xE0E40018, STATUS_INFO_LENGTH_MISMATCH},
    // A fixed-length answer that is short is never a verdict (step 3).
    {"AcceptSampleShortData", DataThenStatus(4, 0), AcceptSample9, 0xE0E30018, STATUS_INFO_LENGTH_MISMATCH},
    {"AcceptSampleEmptyDataUntestedStatus", DataThenStatus(0, 7), AcceptSample9, 0xE0E30018,
     STATUS_INFO_LENGTH_MISMATCH},
    {"CaptureStatusShortData", DataThenStatus(3, 0), CaptureStatus, 0xE0C30018, STATUS_INFO_LENGTH_MISMATCH},
    {"DeviceInfoShortData", DataThenStatus(1, 0), DeviceInfo, 0xE1730018},
    {"DownloadStatusEmptyData", DataThenStatus(0, 0),
     [](Target& t) {
       UCHAR reply = 0;
       return Channel(t.protocol.CmdDownloadStatus(reply));
     },
     0xE1430018},
};

class CommandFailureTest : public TransportTest, public ::testing::WithParamInterface<FailureCase> {};

// The device is scripted before the command runs, as the command uses up the queued answers while
// it executes. Failed commands must release their framework memory just as successful ones do.
TEST_P(CommandFailureTest, GivesItsDeviceErrorCode) {
  const FailureCase& row = GetParam();
  row.script(*backend_);
  Target target{Protocol(), channel_, &link_};
  const Outcome outcome = row.run(target);
  EXPECT_EQ(outcome.code, row.code) << std::hex << outcome.code;
  // Channel and link commands have no NTSTATUS to compare.
  if (outcome.protocolForm) EXPECT_EQ(outcome.status, row.status) << std::hex << outcome.status;
  if (row.sendsNothing) EXPECT_TRUE(backend_->Log().empty());
  EXPECT_EQ(ferrowyn::wdf::LiveMemoryObjects(), memoryBefore_);
}

INSTANTIATE_TEST_SUITE_P(Steps, CommandFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

using CommandResultTest = TransportTest;

// The device's 32-bit detail has no place in the returned code, so the trace is where it can be
// found. It is printed in hex without leading zeros: 0x04030201 appears as 4030201.
TEST_F(CommandResultTest, BadStatusTracesItsDetail) {
  backend_->QueueStatus(3, 0x04030201);
  ULONG error = kUnwritten;
  EXPECT_EQ(Protocol().CmdDeleteTemplate(1, error), STATUS_DATA_ERROR);
  EXPECT_TRUE(Traced("detail 4030201")) << "the status detail goes to the error trace";
}

// A caller must look at the status before `error`: after a success it still holds whatever it held
// before.
TEST_F(CommandResultTest, SuccessLeavesErrorUnwritten) {
  backend_->QueueStatus(0);
  ULONG error = kUnwritten;
  EXPECT_EQ(Protocol().CmdStartCapture(1, error), STATUS_SUCCESS);
  EXPECT_EQ(error, kUnwritten);
}

// Status byte 0x0C would fail other commands at step 5. Here the sample is still delivered and the
// call succeeds; only the length of the status block matters, as the short-status row shows.
TEST_F(CommandResultTest, AcceptSampleIgnoresItsStatusByte) {
  const Bytes sample{0x0C, 1, 2, 3, 4, 5, 6, 7, 8};
  backend_->QueueReadBytes(sample);
  backend_->QueueStatus(0x0C, 0x99);
  std::array<UCHAR, 9> reply{};
  ULONG error = kUnwritten;
  EXPECT_EQ(Protocol().CmdAcceptSample(4, reply.data(), 9, error), STATUS_SUCCESS);
  EXPECT_EQ(Bytes(reply.begin(), reply.end()), sample);
  EXPECT_EQ(error, kUnwritten);
}

// The five data bytes arrive in both halves, but reach the caller's buffer only once the status
// read has succeeded too. The 0xFF fill makes an early copy visible.
TEST_F(CommandResultTest, CaptureStatusReplyWrittenOnlyOnWholeSuccess) {
  std::array<UCHAR, 5> reply{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ULONG error = 0;
  backend_->QueueReadBytes({0, 1, 2, 3, 4});  // then no status block: the read times out
  EXPECT_EQ(Protocol().CmdGetCaptureStatus(4, reply.data(), error), STATUS_IO_TIMEOUT);
  EXPECT_EQ(reply, (std::array<UCHAR, 5>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  backend_->QueueReadBytes({2, 1, 2, 3, 4});
  backend_->QueueStatus(0);
  EXPECT_EQ(Protocol().CmdGetCaptureStatus(4, reply.data(), error), STATUS_SUCCESS);
  EXPECT_EQ(reply, (std::array<UCHAR, 5>{2, 1, 2, 3, 4}));
}

// Unlike the capture status, this reply is zeroed even when the command fails, so the caller's old
// 0xAA bytes are lost. The 5 and 6 that come with the failed read must not get through either.
TEST_F(CommandResultTest, DeviceInfoReplyIsClearedBeforeTheRead) {
  std::array<UCHAR, 2> reply{0xAA, 0xAA};
  backend_->QueueRead({STATUS_UNSUCCESSFUL, {5, 6}});
  EXPECT_EQ(CmdGetDeviceInfo(channel_, reply.data()), 0xE173001Fu);
  EXPECT_EQ(reply, (std::array<UCHAR, 2>{0, 0}));

  backend_->QueueReadBytes({13, 10});
  backend_->QueueStatus(0);
  EXPECT_EQ(CmdGetDeviceInfo(channel_, reply.data()), 0u);
  EXPECT_EQ(reply, (std::array<UCHAR, 2>{13, 10}));
}

// A short answer is a success here, unlike for the fixed-length replies above. The command returns
// only a code, so a caller that wants to know where the data ended must prepare the buffer itself,
// as the 0xEE fill does.
TEST_F(CommandResultTest, ShortTemplateTableIsTheDevicesWholeTable) {
  // A device with two 35-byte slots answers a ten-slot read with 70 bytes.
  std::array<UCHAR, 350> table;
  table.fill(0xEE);
  backend_->QueueReadBytes(Bytes(70, 0x01));
  backend_->QueueStatus(0);
  EXPECT_EQ(CmdReadTemplates(channel_, table.data(), 350), 0u);
  // With 70 bytes delivered, index 69 is the last one written and index 70 the first one left
  // alone.
  EXPECT_EQ(table[69], 0x01);
  EXPECT_EQ(table[70], 0xEE) << "bytes that did not arrive stay as they were";
}

// A failed bulk write must not spoil the command after it: the out pipe is reset exactly once, and
// the next block goes out whole and on its own. 0xE192001F is id 0x19, step 2, error 31.
TEST_F(CommandResultTest, FailedWriteResetsThePipeAndTheNextCommandStartsFresh) {
  backend_->QueueWrite(STATUS_UNSUCCESSFUL);
  EXPECT_EQ(CmdOp15(channel_), 0xE192001Fu);
  EXPECT_EQ(Resets(0x01), 1u);
  // Drops the failed attempt from the log, so the count below covers the second command alone.
  backend_->ClearLog();
  backend_->QueueStatus(0);
  EXPECT_EQ(CmdOp15(channel_), 0u);
  ASSERT_EQ(backend_->Of(Kind::BulkOut).size(), 1u);
  EXPECT_EQ(backend_->Of(Kind::BulkOut)[0].bytes, (Bytes{0x05, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// A null channel and a link that was only default-constructed both end at step 1 with error 87,
// before any transfer could be tried.
TEST_F(CommandResultTest, CommandWithoutChannelFailsAtItsArguments) {
  EXPECT_EQ(CmdStartup(nullptr), 0xE1610057u);
  CDevLink empty;
  EXPECT_EQ(CmdPostUpdate(&empty), 0xE1510057u);
}

struct StatusPair {
  NTSTATUS status;
  std::uint32_t win32;
};

// Thirteen statuses have a Win32 error; the five at the end of the table must give 0. Among them
// are STATUS_DEVICE_NOT_CONNECTED, which is why StartupBlockWriteNotConnected expects 0xE1620000,
// and 0xE1050017, itself a DeviceErrorCode, whose low half is not passed through.
TEST(StatusToWin32ErrorTest, HoldsThirteenPairsAndZeroForAnyOtherStatus) {
  const StatusPair table[] = {
      {STATUS_UNSUCCESSFUL, 31},
      {STATUS_DATA_ERROR, 23},
      {STATUS_INVALID_PARAMETER, 87},
      {STATUS_CANCELLED, 995},
      {STATUS_NOT_SUPPORTED, 50},
      {STATUS_NO_SUCH_DEVICE, 433},
      {STATUS_IO_TIMEOUT, 121},
      {STATUS_INVALID_DEVICE_REQUEST, 350},
      {STATUS_INSUFFICIENT_RESOURCES, 1450},
      {STATUS_INVALID_BUFFER_SIZE, 1784},
      {STATUS_MEMORY_NOT_ALLOCATED, 487},
      {STATUS_REQUEST_NOT_ACCEPTED, 71},
      {STATUS_INFO_LENGTH_MISMATCH, 24},
      {STATUS_SUCCESS, 0},
      {STATUS_DEVICE_NOT_CONNECTED, 0},
      {STATUS_INVALID_HANDLE, 0},
      {FERROWYN_NT(0x40000123), 0},
      {FERROWYN_NT(0xE1050017), 0},
  };
  for (const StatusPair& pair : table)
    EXPECT_EQ(StatusToWin32Error(pair.status), pair.win32) << std::hex << pair.status;
}

// The parts are joined as 0xE0000000 + (id << 20) + (step << 16) + error. For the first line that
// is id 0x10, step 5 and error 23 (0x17), which gives 0xE1050017.
TEST(DeviceErrorCodeTest, ComposesIdStepAndWin32Error) {
  EXPECT_EQ(DeviceErrorCode(kIdDeleteTemplate, kStepStatusByte, STATUS_DATA_ERROR), 0xE1050017u);
  EXPECT_EQ(DeviceErrorCode(kIdStartup, kStepCommandBlock, STATUS_DEVICE_NOT_CONNECTED), 0xE1620000u);
  EXPECT_EQ(DeviceErrorCode(kIdReadTemplatesSizeTest, kStepArguments, STATUS_INVALID_PARAMETER), 0xE2F10057u);
  // Takes the low half as it is given, here 2, where DeviceErrorCode derives it from an NTSTATUS.
  EXPECT_EQ(MakeDeviceErrorCode(kIdDownloadStatus, kStepDownloadVerdict, 2), 0xE1460002u);
  // The leading 0xE sets the top bit, so the code is negative as an NTSTATUS and NT_SUCCESS
  // rejects it.
  EXPECT_FALSE(NT_SUCCESS(static_cast<NTSTATUS>(DeviceErrorCode(kIdConnect, kStepStatusBlock, STATUS_IO_TIMEOUT))))
      << "a DeviceErrorCode reads as a failure status";
}

}  // namespace
}  // namespace transport_test
