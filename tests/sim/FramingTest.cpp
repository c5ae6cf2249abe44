// The bridge records each breach of the command protocol, exactly once and of the right
// kind, and stays in step with the host: a good exchange right after is answered cleanly.
#include <gtest/gtest.h>

#include "tests/sim/HostSide.h"

namespace ferrowyn::sim {
namespace {

using testing::Exchange;
using testing::kBulkIn;
using testing::kBulkOut;
using Bytes = std::vector<std::uint8_t>;

// One host action on the bridge.
struct Op {
  // Decides which of the fields below Apply reads; the rest are ignored. Suspend and Resume read
  // none of them.
  enum Kind { Write, Read, Reset, Control, Suspend, Resume } kind;
  Bytes bytes;              // Write
  // Sizes the Control buffer too: C copies it from the setup packet, so the buffer offered matches
  // the length requested.
  std::size_t length = 0;   // Read
  // Zero means unset. For a Write, Apply then takes bulk OUT, which is why W leaves it out.
  std::uint8_t endpoint = 0;
  usb::SetupPacket setup{};  // Control
};

Op W(const std::array<std::uint8_t, 12>& block) { return {Op::Write, Bytes(block.begin(), block.end())}; }
Op W(Bytes bytes) { return {Op::Write, std::move(bytes)}; }
Op R(std::size_t length, std::uint8_t endpoint = kBulkIn) { return {Op::Read, {}, length, endpoint}; }
Op ResetOut() { return {Op::Reset, {}, 0, kBulkOut}; }

Op C(usb::SetupPacket setup) { return {Op::Control, {}, setup.length, 0, setup}; }
Op Suspend() { return {Op::Suspend, {}}; }
Op Resume() { return {Op::Resume, {}}; }

// As the driver does, a failed bulk transfer is followed by the reset of its pipe.
void Apply(Bridge& bridge, const Op& op) {
  switch (op.kind) {
    case Op::Write: {
      const std::uint8_t endpoint = op.endpoint == 0 ? kBulkOut : op.endpoint;
      if (!NT_SUCCESS(bridge.BulkWrite(endpoint, op.bytes, 30000).status)) bridge.ResetPipe(endpoint);
      break;
    }
    case Op::Read: {
      Bytes buffer(op.length);
      if (!NT_SUCCESS(bridge.BulkRead(op.endpoint, buffer, 30000).status)) bridge.ResetPipe(op.endpoint);
      break;
    }

    case Op::Reset: bridge.ResetPipe(op.endpoint); break;
    case Op::Control: {
      Bytes buffer(op.length);
      bridge.ControlTransfer(op.setup, buffer, 5000);
      break;
    }
    case Op::Suspend: bridge.Suspend(); break;
    case Op::Resume: bridge.Resume(); break;
  }
}

// Takes the block by value, so changing one byte of kStartup for a case leaves the shared constant
// as it was.
std::array<std::uint8_t, 12> WithByte(std::array<std::uint8_t, 12> block, std::size_t offset, std::uint8_t value) {
  block[offset] = value;
  return block;
}

// The ops hold the breach and also what the host does to finish or abandon the exchange, so that
// the bridge is ready for a new command block when they end.
struct FramingCase {
  const char* name;
  std::vector<Op> ops;
  ViolationKind expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class Framing : public ::testing::TestWithParam<FramingCase> {};

// Plays the ops on a new bridge, expects one violation of the case's kind, then runs a good 45/0D
// exchange. A bridge still waiting for a data or status phase would answer that exchange wrongly
// or add a second violation.
TEST_P(Framing, BreachIsRecordedOnceAndTheBridgeStaysInFrame) {
  const FramingCase& c = GetParam();
  Bridge bridge;
  for (const Op& op : c.ops) Apply(bridge, op);
  const auto violations = bridge.Violations();
  // Has to be an ASSERT: the next line indexes the list, which may be empty.
  ASSERT_EQ(violations.size(), 1u) << FormatViolations(violations);
  EXPECT_EQ(violations[0].kind, c.expected) << FormatViolations(violations);

  const auto next = Exchange(bridge, MakeCommandBlock(0x45, 0x0D, 0, 0, 0, 2));
  EXPECT_EQ(next.status, STATUS_SUCCESS);
  EXPECT_EQ(next.in, (Bytes{13, 10}));
  EXPECT_EQ(next.statusBlock, testing::Ok());
  // The count is still the one from the breach, so the good exchange added nothing.
  EXPECT_EQ(bridge.Violations().size(), 1u) << FormatViolations(bridge.Violations());
}

// These three blocks must stay above kFramingCases, which copies them while it is built: globals
// of one source file are initialised in the order of their definition.
const auto kStartup = MakeCommandBlock(0x05, 0x13);
const auto kDeviceInfo = MakeCommandBlock(0x45, 0x0D, 0, 0, 0, 2);
const auto kDownloadBegin = MakeCommandBlock(0x86, 0x01, 0, 0, 0, 8);

const std::vector<FramingCase> kFramingCases = {
    {"ShortBlock", {W(Bytes(11, 0x05)), ResetOut()}, ViolationKind::BlockLength},
    {"LongBlock", {W(Bytes(13, 0x05)), ResetOut()}, ViolationKind::BlockLength},
    {"UnknownOpcode", {W(MakeCommandBlock(0x05, 0x7F)), R(5)}, ViolationKind::UnknownCommand},
    {"UnknownClass", {W(MakeCommandBlock(0x07, 0x13)), R(5)}, ViolationKind::UnknownCommand},
    {"InBitWithoutInData", {W(MakeCommandBlock(0x45, 0x13)), R(5)}, ViolationKind::DirectionBits},
    {"NoInBitForInData", {W(MakeCommandBlock(0x05, 0x0D, 0, 0, 0, 2)), R(5)}, ViolationKind::DirectionBits},
    {"OutBitForInData", {W(MakeCommandBlock(0x85, 0x0D, 0, 0, 0, 2)), W(Bytes(2)), R(5)}, ViolationKind::DirectionBits},
    {"ReservedByte4", {W(WithByte(kStartup, 4, 1)), R(5)}, ViolationKind::ReservedBytes},
    {"ReservedByte5", {W(WithByte(kStartup, 5, 1)), R(5)}, ViolationKind::ReservedBytes},
    {"UnusedParameter2", {W(MakeCommandBlock(0x05, 0x13, 1)), R(5)}, ViolationKind::UnusedParameter},
    {"UnusedParameter3", {W(MakeCommandBlock(0x05, 0x05, 2, 1)), R(5)}, ViolationKind::UnusedParameter},
    {"UnusedU32", {W(MakeCommandBlock(0x05, 0x13, 0, 0, 0x100)), R(5)}, ViolationKind::UnusedParameter},
    {"LengthWithoutDataPhase", {W(MakeCommandBlock(0x05, 0x13, 0, 0, 0, 4)), R(5)}, ViolationKind::DataLength},
    {"FixedLengthWrong", {W(MakeCommandBlock(0x45, 0x0D, 0, 0, 0, 3)), R(3), R(5)}, ViolationKind::DataLength},
    {"CallerLengthZero", {W(MakeCommandBlock(0x45, 0x0E)), R(5)}, ViolationKind::DataLength},
    {"ChunkTooLong", {W(MakeCommandBlock(0x86, 0x03, 0, 0, 0, 1025)), W(Bytes(1025)), R(5)}, ViolationKind::DataLength},
    {"HostBoundCommitOnPlainDevice", {W(MakeCommandBlock(0x85, 0x21, 1, 0, 0, 49)), W(Bytes(49)), R(5)},
     ViolationKind::DataLength},
    {"OutDataShort", {W(kDownloadBegin), W(Bytes(7)), R(5)}, ViolationKind::DataPhaseLength},
    {"InReadShorterThanDeclared", {W(kDeviceInfo), R(1), R(5)}, ViolationKind::ReadLength},
    {"InReadLongerThanDeclared", {W(kDeviceInfo), R(64), R(5)}, ViolationKind::ReadLength},
    {"StatusReadOfEight", {W(kStartup), R(8)}, ViolationKind::ReadLength},
    {"ReadBeforeOutData", {W(kDownloadBegin), R(5)}, ViolationKind::PhaseOrder},
    {"ReadWithNoExchange", {R(5)}, ViolationKind::StrayRead},
    {"BlockBeforeInData", {W(kDeviceInfo), W(kStartup), R(5)}, ViolationKind::Interleaved},
    {"BlockBeforeStatus", {W(kStartup), W(kStartup), R(5)}, ViolationKind::Interleaved},
    {"BlockBeforeOutData", {W(kDownloadBegin), W(kStartup), R(5)}, ViolationKind::Interleaved},
    {"DisplayModeFive", {W(MakeCommandBlock(0x05, 0x16, 5)), R(5)}, ViolationKind::ParameterValue},
    {"CapturePurposeThree", {W(MakeCommandBlock(0x05, 0x05, 3)), R(5)}, ViolationKind::ParameterValue},
    {"CapturePollOtherPurpose",
     {W(MakeCommandBlock(0x05, 0x05, 2)), R(5), W(MakeCommandBlock(0x45, 0x06, 4, 0, 0, 5)), R(5), R(5)},
     ViolationKind::ParameterValue},
    {"ReadOnInterruptEndpoint", {R(64, 0x83)}, ViolationKind::Endpoint},
    {"UnknownBlockId", {C({0xC0, 7, 9, 0, 8})}, ViolationKind::VendorRequest},
    {"BlockReadOfSixBytes", {C({0xC0, 7, 13, 0, 6})}, ViolationKind::VendorRequest},
    {"EraseOutsideFlash", {C({0x40, 0x33, 0, 0x2000, 0})}, ViolationKind::VendorRequest},
    {"EraseUnaligned", {C({0x40, 0x33, 0x0100, 0x0EB0, 0})}, ViolationKind::VendorRequest},
    {"UnknownVendorRequest", {C({0xC0, 5, 0, 0, 8})}, ViolationKind::VendorRequest},
    {"TransferWhileSuspended", {Suspend(), W(kStartup), Resume()}, ViolationKind::WhileSuspended},
    {"TableReadOfAnotherRecordSize", {W(MakeCommandBlock(0x45, 0x0E, 0, 0, 0, 52)), R(52), R(5)},
     ViolationKind::DataLength},
};

// The lambda turns the case name into the test name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Breaches, Framing, ::testing::ValuesIn(kFramingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every command of the table, framed as the table says, is answered with no violation.
TEST(Framing, EveryCommandFramedByItsTableIsClean) {
  for (bool hostBound : {false, true}) {
    BridgeState state;
    state.SetFeature(kFeatureHostBinding, hostBound);
    Bridge bridge(state);
    for (const CommandShape& shape : AllCommands()) {
      std::uint16_t length = ExpectedLength(shape, state);
      if (shape.rule == LengthRule::Caller || shape.rule == LengthRule::Chunk) length = 16;
      if (shape.rule == LengthRule::Records) length = static_cast<std::uint16_t>(state.RecordSize());
      // Parameters the command takes, in their ranges: the display mode, the duplicate
      // check's flag, and the host slot only on a host-bound device.
      const bool hostSlotInP2 = shape.opcode == 0x22 || shape.opcode == 0x0C;
      std::uint8_t p2 = shape.usesP2 ? 2 : 0;
      if (shape.opcode == 0x16) p2 = 3;
      if (shape.opcode == 0x10) p2 = 1;
      if (hostSlotInP2 && !hostBound) p2 = 0;
      const std::uint8_t p3 = shape.usesP3 && (shape.opcode != 0x10 || hostBound) ? 1 : 0;
      const auto block = MakeCommandBlock(shape.classByte, shape.opcode, p2, p3, 0, length);
      const auto result = Exchange(bridge, block, Bytes(shape.phase == DataPhase::Out ? length : 0), shape.statusBlock);
      EXPECT_EQ(result.status, STATUS_SUCCESS) << shape.name;
      EXPECT_EQ(result.statusBlock.size(), shape.statusBlock ? 5u : 0u) << shape.name;
    }
    // Out of any sequence some commands find the device in no state for them; their framing is clean.
    for (const Violation& violation : bridge.Violations())
      EXPECT_TRUE(violation.kind == ViolationKind::DeviceState || violation.kind == ViolationKind::Interleaved)
          << FormatViolations({violation});
  }
}

// After a failed bulk transfer the host resets that pipe before it goes on.
TEST(Framing, FailedTransferIsFollowedByTheResetOfItsPipe) {
  for (bool resetOther : {false, true}) {
    Bridge bridge;
    ASSERT_TRUE(bridge.Inject(Fault::Timeout().AtCommand(0x45, 0x0D)));
    EXPECT_EQ(bridge.BulkWrite(kBulkOut, kDeviceInfo, 30000).status, STATUS_IO_TIMEOUT);
    if (resetOther) bridge.ResetPipe(kBulkIn);
    EXPECT_EQ(Exchange(bridge, kStartup).statusBlock, testing::Ok());
    const auto violations = bridge.Violations();
    ASSERT_EQ(violations.size(), 1u) << FormatViolations(violations);
    EXPECT_EQ(violations[0].kind, ViolationKind::PipeReset);
  }
}

// The audit at the end of a run names an exchange left with a phase outstanding, unless the
// device is gone.
TEST(Framing, AnExchangeLeftUnfinishedIsABreachAtTheEnd) {
  for (bool removed : {false, true}) {
    Bridge bridge;
    Apply(bridge, W(kDeviceInfo));
    if (removed) bridge.Remove();
    const std::string audit = bridge.Audit();
    EXPECT_EQ(audit.find("Unfinished: 45/0D") != std::string::npos, !removed) << audit;
  }
}

// The first block announces 2 bytes of IN data that are never read. Without the reset, the next
// block would be recorded as Interleaved, as in BlockBeforeInData.
TEST(Framing, ResetAbandonsTheExchangeInProgress) {
  Bridge bridge;
  Apply(bridge, W(kDeviceInfo));
  bridge.ResetPipe(kBulkIn);
  EXPECT_EQ(Exchange(bridge, kStartup).statusBlock, testing::Ok());
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
  // The abandoned command stays first in the log, marked as not complete.
  EXPECT_FALSE(bridge.Commands().front().complete);
}

}  // namespace
}  // namespace ferrowyn::sim
