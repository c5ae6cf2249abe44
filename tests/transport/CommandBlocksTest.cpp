// The wire form of every plain command: the 12 block bytes, the data phase that follows
// (length asked for or bytes written), and the status read, for each command of the
// protocol object and of the channel.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "driver/protocol/ChannelCommands.h"
#include "driver/protocol/DownloadCommands.h"
#include "platform/trace/Trace.h"
#include "tests/transport/TransportFixture.h"

namespace transport_test {
namespace {

// Checks the exact bytes each plain command puts on the bus. Every row of kBlockCases pairs a
// callable with the block, data phase and status read it must cause. The test queues the device's
// answers in the order the command will read them, runs the callable on a Wire, and compares the
// backend's log with a transfer list built from the row. Commands differ in what they are called
// on, so Wire carries the protocol object, the channel and the link together.
struct Wire {
  CDevProtocol& protocol;
  CDevChannel* channel;
  CDevLink* link;
};

// A command under test: it runs and answers 0 on success (its DeviceErrorCode otherwise).
using Invoke = std::function<ULONG(Wire&)>;

// Brings the protocol object's two results into the one-number form the channel commands already
// have, so one test body can judge both.
ULONG FromProtocol(NTSTATUS status, ULONG error) { return NT_SUCCESS(status) ? 0 : error; }

// An inLength of 0 or an empty outData means that the command has no such phase; the test then
// neither queues nor expects that transfer.
struct BlockCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  Invoke invoke;
  Bytes block;
  std::size_t inLength = 0;  // IN data phase asked for
  Bytes outData;             // OUT data phase written
  bool statusRead = true;
};

// Eight bytes, matching the length 0x08 in DownloadBegin's block; that row's outData spells out
// the same bytes.
std::array<std::uint8_t, 8> Trailer() { return {0x10, 0x11, 0x12, 0x13, 0x00, 0x00, 0x29, 0xF0}; }
Bytes Chunk() {
  Bytes chunk(512);
  // Varied content shows up lost or shifted bytes that a constant fill would hide. Values wrap at
  // 256: byte 36 is 252 and byte 37 is 259 - 256 = 3.
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 7);
  return chunk;
}

// In these rows bytes 0 and 1 pick the command, byte 2 carries its small argument, and bytes 10
// and 11 hold the data length, low byte first. Byte 0 has bit 0x40 set where data comes in and bit
// 0x80 where data goes out. DownloadChunk also fills bytes 6 to 9 with its offset, low byte first:
// 0x00012C00 becomes 00 2C 01 00.
const BlockCase kBlockCases[] = {
    {.name = "Startup",
     .invoke = [](Wire& w) { return CmdStartup(w.channel); },
     .block = {0x05, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "GetDeviceInfo",
     .invoke =
         [](Wire& w) {
           std::array<UCHAR, 2> reply{};
           return CmdGetDeviceInfo(w.channel, reply.data());
         },
     .block = {0x45, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0},
     .inLength = 2},
    {.name = "Op11",
     .invoke = [](Wire& w) { return CmdOp11(w.channel); },
     .block = {0x05, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "Op15",
     .invoke = [](Wire& w) { return CmdOp15(w.channel); },
     .block = {0x05, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "DisplayModeOn",
     .invoke = [](Wire& w) { return CmdDisplayMode(w.channel, kDisplayModeOn); },
     .block = {0x05, 0x16, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "DisplayModeOff",
     .invoke = [](Wire& w) { return CmdDisplayMode(w.channel, kDisplayModeOff); },
     .block = {0x05, 0x16, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "DeleteTemplateChannel",
     .invoke = [](Wire& w) { return CmdDeleteTemplate(w.channel, 255); },
     .block = {0x05, 0x0F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "ReadTemplatesChannel",
     .invoke =
         [](Wire& w) {
           // A length that needs both length bytes: 520 is 0x0208, sent as 08 02.
           std::array<UCHAR, 520> table{};
           return CmdReadTemplates(w.channel, table.data(), static_cast<ULONG>(table.size()));
         },
     .block = {0x45, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x02},
     .inLength = 520},
    {.name = "EnrollBegin",
     .invoke =
         [](Wire& w) {
           // The argument 2 must turn up in byte 2 of the block.
           ULONG error = 0;
           return FromProtocol(w.protocol.CmdEnrollBegin(2, error), error);
         },
     .block = {0x05, 0x20, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "StartCapture",
     .invoke =
         [](Wire& w) {
           ULONG error = 0;
           return FromProtocol(w.protocol.CmdStartCapture(4, error), error);
         },
     .block = {0x05, 0x05, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "GetCaptureStatus",
     .invoke =
         [](Wire& w) {
           ULONG error = 0;
           std::array<UCHAR, 5> reply{};
           return FromProtocol(w.protocol.CmdGetCaptureStatus(4, reply.data(), error), error);
         },
     .block = {0x45, 0x06, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x05, 0},
     .inLength = 5},
    {.name = "AbortCapture",
     .invoke =
         [](Wire& w) {
           ULONG error = 0;
           return FromProtocol(w.protocol.CmdAbortCapture(4, error), error);
         },
     .block = {0x05, 0x07, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "AcceptSample",
     .invoke =
         [](Wire& w) {
           ULONG error = 0;
           std::array<UCHAR, 9> reply{};
           return FromProtocol(w.protocol.CmdAcceptSample(4, reply.data(), 9, error), error);
         },
     .block = {0x45, 0x08, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x09, 0},
     .inLength = 9},
    {.name = "DeleteTemplateProtocol",
     .invoke =
         [](Wire& w) {
           ULONG error = 0;
           return FromProtocol(w.protocol.CmdDeleteTemplate(3, error), error);
         },
     .block = {0x05, 0x0F, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "ReadTemplatesProtocol",
     .invoke =
         [](Wire& w) {
           ULONG error = 0;
           // 350 is 0x015E, sent as 5E 01; the channel form above uses another size with the same
           // command bytes.
           std::array<UCHAR, 350> table{};
           return FromProtocol(w.protocol.CmdReadTemplates(table.data(), 350, error), error);
         },
     .block = {0x45, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0x5E, 0x01},
     .inLength = 350},
    {.name = "DownloadBegin",
     .invoke = [](Wire& w) { return w.protocol.CmdDownloadBegin(Trailer()); },
     .block = {0x86, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0},
     .outData = {0x10, 0x11, 0x12, 0x13, 0x00, 0x00, 0x29, 0xF0}},
    {.name = "DownloadChunk",
     .invoke = [](Wire& w) { return w.protocol.CmdDownloadChunk(0x00012C00, Chunk()); },
     .block = {0x86, 0x03, 0, 0, 0, 0, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x02},
     .outData = Chunk()},
    {.name = "DownloadStatus",
     .invoke =
         [](Wire& w) {
           UCHAR reply = 0xEE;
           return w.protocol.CmdDownloadStatus(reply);
         },
     .block = {0x46, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0},
     .inLength = 1},
    {.name = "PostUpdate",
     .invoke = [](Wire& w) { return CmdPostUpdate(w.link); },
     .block = {0x06, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     .statusRead = false},
};

class CommandBlockTest : public TransportTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(CommandBlockTest, SendsItsBlockDataAndStatusRead) {
  const BlockCase& row = GetParam();
  // Queued before the status, since the backend hands out reads in the order they were queued and
  // the command reads its data first.
  if (row.inLength != 0) backend_->QueueReadBytes(Bytes(row.inLength, 0x01));
  if (row.statusRead) backend_->QueueStatus(0);
  Wire wire{Protocol(), channel_, &link_};
  EXPECT_EQ(row.invoke(wire), 0u);

  // The expected log is built in wire order: block, data out or in, status. An extra, missing or
  // swapped transfer therefore fails the test.
  std::vector<Logged> expected;
  // Bulk-out transfers go to endpoint 0x01 and bulk-in ones to 0x82, whatever the command.
  auto transfer = [&](Kind kind, Bytes bytes, std::size_t requested) {
    expected.push_back({.kind = kind,
                        .endpoint = kind == Kind::BulkOut ? std::uint8_t{0x01} : std::uint8_t{0x82},
                        .bytes = std::move(bytes),
                        .requested = requested});
  };
  transfer(Kind::BulkOut, row.block, 12);
  if (!row.outData.empty()) transfer(Kind::BulkOut, row.outData, row.outData.size());
  if (row.inLength != 0) transfer(Kind::BulkIn, Bytes(row.inLength, 0x01), row.inLength);
  // A status block is five bytes, and an all-zero one is the success queued above.
  if (row.statusRead) transfer(Kind::BulkIn, Bytes{0, 0, 0, 0, 0}, 5);

  const std::vector<Logged> log = backend_->Log();
  // Fatal, because the loop below indexes both lists by the log's size.
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].kind, expected[i].kind);
    EXPECT_EQ(log[i].endpoint, expected[i].endpoint);
    EXPECT_EQ(log[i].bytes, expected[i].bytes);
    EXPECT_EQ(log[i].requested, expected[i].requested);
  }
  // The command must have released every framework memory object it made for its transfers.
  EXPECT_EQ(ferrowyn::wdf::LiveMemoryObjects(), memoryBefore_);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandBlockTest, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace transport_test
