// Each fault kind falls on the transfer it is aimed at (by number, by command and phase,
// by vendor request) and does what it says; after the host's pipe reset the bridge answers
// in frame again, and a fault never shows up as a protocol violation.
#include <gtest/gtest.h>

#include "tests/sim/HostSide.h"

namespace ferrowyn::sim {
namespace {

using testing::Exchange;
using Bytes = std::vector<std::uint8_t>;

// The requested length of 2 must agree with the two bytes of kInfo.
const auto kDeviceInfo = MakeCommandBlock(0x45, 0x0D, 0, 0, 0, 2);
const Bytes kInfo{13, 10};

// The exchange under test is a 45/0D (block, IN data, status: transfers 3, 4 and 5); a
// 05/13 exchange (transfers 1 and 2) comes first, so aims by number are not all at the start.
struct FaultCase {
  const char* name;
  Fault fault;
  // Counts within the exchange, not over the bridge: 1 is the block, 2 the IN data, 3 the status.
  // A fault at bridge transfer 4 is therefore expected as 2.
  int failedTransfer;       // 0: the exchange completes
  NTSTATUS status;          // of the failed transfer
  Bytes in;                 // delivered IN data when it completes
  Bytes statusBlock;        // delivered status block when it completes
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultOnDeviceInfo : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultOnDeviceInfo, FallsWhereAimed) {
  const FaultCase& c = GetParam();
  Bridge bridge;
  ASSERT_EQ(Exchange(bridge, MakeCommandBlock(0x05, 0x13)).status, STATUS_SUCCESS);  // transfers 1, 2
  // Transfer numbers keep counting from before the injection, so AtTransfer(3) means the first
  // transfer of the next exchange.
  bridge.Inject(c.fault);
  const auto result = Exchange(bridge, kDeviceInfo);  // transfers 3, 4, 5
  EXPECT_EQ(result.failedTransfer, c.failedTransfer);
  EXPECT_EQ(result.status, c.status);
  // What was delivered before a failed transfer is not compared; the rows leave those fields
  // empty.
  if (c.failedTransfer == 0) {
    EXPECT_EQ(result.in, c.in);
    EXPECT_EQ(result.statusBlock, c.statusBlock);
  }
  // Shows that the fault really fired. Otherwise a fault that missed its target could hide behind
  // an expected success.
  EXPECT_EQ(bridge.UnfiredFaults(), 0u);

  // A second exchange shows that the fault fired once and that the pipes work again. Removal is
  // the exception, as it lasts.
  const auto next = Exchange(bridge, kDeviceInfo);
  if (c.fault.kind == FaultKind::Removal) {
    EXPECT_EQ(next.status, STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(bridge.Removed());
  } else {
    EXPECT_EQ(next.status, STATUS_SUCCESS);
    EXPECT_EQ(next.in, kInfo);
    EXPECT_EQ(next.statusBlock, testing::Ok());
  }
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

// The value 0x04030201 follows the status code 3 least significant byte first, which gives 1, 2,
// 3, 4.
const Bytes kFailed{3, 1, 2, 3, 4};

// Without a chosen phase, short and empty reads fall on the IN data, a failed status on the status
// block, and stall, timeout and removal on the command block. A failed status aimed at transfer 3,
// the block, still shows in the status of that exchange. Short and empty reads count as successful
// transfers, so only the byte count reveals them.
const std::vector<FaultCase> kFaultCases = {
    // Aimed by transfer number.
    {"ShortDataAtTransfer4", Fault::ShortRead(1).AtTransfer(4), 0, STATUS_SUCCESS, {13}, testing::Ok()},
    {"EmptyDataAtTransfer4", Fault::EmptyRead().AtTransfer(4), 0, STATUS_SUCCESS, {}, testing::Ok()},
    {"ShortStatusAtTransfer5", Fault::ShortRead(2).AtTransfer(5), 0, STATUS_SUCCESS, kInfo, {0, 0}},
    {"EmptyStatusAtTransfer5", Fault::EmptyRead().AtTransfer(5), 0, STATUS_SUCCESS, kInfo, {}},
    {"FailedStatusAtTransfer3", Fault::FailedStatus(3, 0x04030201).AtTransfer(3), 0, STATUS_SUCCESS, kInfo, kFailed},
    {"FailedStatusAtTransfer5", Fault::FailedStatus(3, 0x04030201).AtTransfer(5), 0, STATUS_SUCCESS, kInfo, kFailed},
    {"StallAtTransfer3", Fault::Stall().AtTransfer(3), 1, STATUS_UNSUCCESSFUL, {}, {}},
    {"StallAtTransfer4", Fault::Stall().AtTransfer(4), 2, STATUS_UNSUCCESSFUL, {}, {}},
    {"TimeoutAtTransfer5", Fault::Timeout().AtTransfer(5), 3, STATUS_IO_TIMEOUT, {}, {}},
    {"RemovalAtTransfer4", Fault::Removal().AtTransfer(4), 2, STATUS_DEVICE_NOT_CONNECTED, {}, {}},
    // Aimed by command, each kind on its default phase.
    {"ShortAtCommand", Fault::ShortRead(1).AtCommand(0x45, 0x0D), 0, STATUS_SUCCESS, {13}, testing::Ok()},
    {"EmptyAtCommand", Fault::EmptyRead().AtCommand(0x45, 0x0D), 0, STATUS_SUCCESS, {}, testing::Ok()},
    {"FailedStatusAtCommand", Fault::FailedStatus(3, 0x04030201).AtCommand(0x45, 0x0D), 0, STATUS_SUCCESS, kInfo,
     kFailed},
    {"StallAtCommand", Fault::Stall().AtCommand(0x45, 0x0D), 1, STATUS_UNSUCCESSFUL, {}, {}},
    {"TimeoutAtCommand", Fault::Timeout().AtCommand(0x45, 0x0D), 1, STATUS_IO_TIMEOUT, {}, {}},
    {"RemovalAtCommand", Fault::Removal().AtCommand(0x45, 0x0D), 1, STATUS_DEVICE_NOT_CONNECTED, {}, {}},
    // Aimed by command at a chosen phase.
    {"ShortStatusAtCommand", Fault::ShortRead(3).AtCommand(0x45, 0x0D).InPhase(FaultPhase::Status), 0,
     STATUS_SUCCESS, kInfo, {0, 0, 0}},
    {"StallDataAtCommand", Fault::Stall().AtCommand(0x45, 0x0D).InPhase(FaultPhase::Data), 2, STATUS_UNSUCCESSFUL,
     {}, {}},
    {"TimeoutStatusAtCommand", Fault::Timeout().AtCommand(0x45, 0x0D).InPhase(FaultPhase::Status), 3,
     STATUS_IO_TIMEOUT, {}, {}},
    {"RemovalStatusAtCommand", Fault::Removal().AtCommand(0x45, 0x0D).InPhase(FaultPhase::Status), 3,
     STATUS_DEVICE_NOT_CONNECTED, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, FaultOnDeviceInfo, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaultAim, NthExchangeOfACommandOnlyOrEveryOne) {
  Bridge bridge;
  // The last argument of AtCommand picks the second matching exchange; the ones before and after
  // it must succeed.
  bridge.Inject(Fault::Timeout().AtCommand(0x45, 0x0D, 2).InPhase(FaultPhase::Status));
  EXPECT_EQ(Exchange(bridge, kDeviceInfo).status, STATUS_SUCCESS);
  EXPECT_EQ(Exchange(bridge, kDeviceInfo).failedTransfer, 3);
  EXPECT_EQ(Exchange(bridge, kDeviceInfo).status, STATUS_SUCCESS);

  // Here 0 means each matching exchange, so the fault keeps firing over the three rounds while
  // 45/0D stays unaffected.
  bridge.Inject(Fault::FailedStatus(1).AtCommand(0x05, 0x13, 0));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Exchange(bridge, MakeCommandBlock(0x05, 0x13)).statusBlock, testing::StatusBytes(1));
  EXPECT_EQ(Exchange(bridge, kDeviceInfo).statusBlock, testing::Ok());
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

// A read fault normally falls on the IN data. 05/13 has none, so its status read comes back empty,
// and the transfer still succeeds.
TEST(FaultAim, ReadFaultOnACommandWithoutInDataFallsOnItsStatus) {
  Bridge bridge;
  bridge.Inject(Fault::EmptyRead().AtCommand(0x05, 0x13));
  const auto result = Exchange(bridge, MakeCommandBlock(0x05, 0x13));
  EXPECT_EQ(result.status, STATUS_SUCCESS);
  EXPECT_TRUE(result.statusBlock.empty());
}

// The fault replaces the reported status, not the work: the slot is cleared although the host is
// told the deletion failed. A host cannot conclude from such an answer that nothing changed.
TEST(FaultAim, FailedStatusKeepsTheDataAndTheEffect) {
  BridgeState state;
  state.slots[2].inUse = 1;
  Bridge bridge(state);
  bridge.Inject(Fault::FailedStatus(3, 0x04030201).AtCommand(0x05, 0x0F));
  EXPECT_EQ(Exchange(bridge, MakeCommandBlock(0x05, 0x0F, 2)).statusBlock, kFailed);
  EXPECT_EQ(bridge.State().slots[2], TemplateSlot{});
}

TEST(FaultAim, StallHoldsUntilThePipeIsReset) {
  Bridge bridge;
  bridge.Inject(Fault::Stall().AtCommand(0x05, 0x13));
  const auto block = MakeCommandBlock(0x05, 0x13);
  // The raw writes skip Exchange so that the test decides itself when the pipe is reset. Just one
  // fault is injected, so the second failure comes from the stall still holding.
  EXPECT_EQ(bridge.BulkWrite(testing::kBulkOut, block, 30000).status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(bridge.BulkWrite(testing::kBulkOut, block, 30000).status, STATUS_UNSUCCESSFUL);
  bridge.ResetPipe(testing::kBulkOut);
  EXPECT_EQ(Exchange(bridge, block).statusBlock, testing::Ok());
}

TEST(FaultAim, VendorRequestByNumberAndByValue) {
  Bridge bridge;
  // Aimed by position: the third erase request fails whatever its index.
  bridge.Inject(Fault::Stall().AtVendor(kRequestEraseFlash, 3));
  // Aimed by value: requests for another value, such as 12, do not use it up. It fires on the
  // first request for 13, while the next fault waits for the second request for 8.
  bridge.Inject(Fault::Timeout().AtVendorValue(kRequestDeviceInfo, 13));
  bridge.Inject(Fault::ShortRead(2).AtVendorValue(kRequestDeviceInfo, 8, 2));
  std::vector<NTSTATUS> erases;
  for (std::uint16_t index : {0x0EB0, 0x0EC0, 0x0ED0, 0x0EE0}) {
    erases.push_back(bridge.ControlTransfer({0x40, kRequestEraseFlash, 0, index, 0}, {}, 5000).status);
  }
  EXPECT_EQ(erases, (std::vector<NTSTATUS>{STATUS_SUCCESS, STATUS_SUCCESS, STATUS_UNSUCCESSFUL, STATUS_SUCCESS}));
  // The address is the index times 0x100, so 0x0EB0 becomes 0xEB000. 0xED000 is missing because
  // the stalled request erased nothing, and the fourth request works without a reset, unlike a
  // stalled bulk pipe.
  EXPECT_EQ(bridge.Activity().erasedAddresses, (std::vector<std::uint32_t>{0xEB000, 0xEC000, 0xEE000}));

  std::array<std::uint8_t, 8> block{};
  EXPECT_EQ(bridge.ControlTransfer({0xC0, 7, 12, 0, 8}, block, 5000).status, STATUS_SUCCESS);
  EXPECT_EQ(bridge.ControlTransfer({0xC0, 7, 13, 0, 8}, block, 5000).status, STATUS_IO_TIMEOUT);
  EXPECT_EQ(bridge.ControlTransfer({0xC0, 7, 13, 0, 8}, block, 5000).status, STATUS_SUCCESS);
  EXPECT_EQ(bridge.ControlTransfer({0xC0, 7, 8, 0, 8}, block, 5000).bytes, 8u);
  // The short read still succeeds as a transfer; just the byte count drops from 8 to 2.
  EXPECT_EQ(bridge.ControlTransfer({0xC0, 7, 8, 0, 8}, block, 5000).bytes, 2u);
  EXPECT_EQ(bridge.UnfiredFaults(), 0u);
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

// Removal by direct call, with no fault injected. It reaches control transfers, bulk exchanges and
// the pipe reset alike, so a host cannot recover by resetting.
TEST(FaultAim, RemovalFailsEverythingAfter) {
  Bridge bridge;
  bridge.Remove();
  std::array<std::uint8_t, 8> block{};
  EXPECT_EQ(bridge.ControlTransfer({0xC0, 7, 8, 0, 8}, block, 5000).status, STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(Exchange(bridge, kDeviceInfo).status, STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(bridge.ResetPipe(testing::kBulkIn), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(bridge.Violations().empty());
}

}  // namespace
}  // namespace ferrowyn::sim
