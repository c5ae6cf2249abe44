// Each fault kind falls on the transfer it is aimed at (by number, by command and phase,
// by vendor request) and does what it says; after the host's pipe reset the bridge answers
// in frame again, and a fault never shows up as a protocol violation.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/Clock.h"
#include "tests/sim/DeviceSteps.h"
#include "tests/sim/HostSide.h"

namespace ferrowyn::sim {
namespace {

using testing::Exchange;
using testing::StatusBytes;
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
    // The kinds that change the bytes or the time of a transfer.
    {"OverrunAtCommand", Fault::Overrun(4).AtCommand(0x45, 0x0D), 2, STATUS_DATA_OVERRUN, {}, {}},
    {"OverrunStatusAtTransfer5", Fault::Overrun(1).AtTransfer(5), 3, STATUS_DATA_OVERRUN, {}, {}},
    {"CorruptDataAtCommand", Fault::Corrupt(1, 0x77).AtCommand(0x45, 0x0D), 0, STATUS_SUCCESS, {13, 0x77},
     testing::Ok()},
    {"CorruptStatusAtCommand", Fault::Corrupt(0, 9).AtCommand(0x45, 0x0D).InPhase(FaultPhase::Status), 0,
     STATUS_SUCCESS, kInfo, StatusBytes(9)},
    {"DelayAtCommand", Fault::Delay(5000).AtCommand(0x45, 0x0D).InPhase(FaultPhase::Data), 0, STATUS_SUCCESS, kInfo,
     testing::Ok()},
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

// A command told to fail leaves the device as it was: a refused delete deletes nothing, a
// refused commit writes no slot, whichever transfer the failed status was aimed at.
TEST(FaultAim, FailedStatusLeavesTheDeviceAsItWas) {
  BridgeState state;
  state.slots[2].inUse = 1;
  state.enrollSamples = 1;
  Bridge bridge(state);
  ASSERT_TRUE(bridge.Inject(Fault::FailedStatus(3, 0x04030201).AtCommand(0x05, 0x0F)));
  EXPECT_EQ(Exchange(bridge, MakeCommandBlock(0x05, 0x0F, 2)).statusBlock, kFailed);
  EXPECT_EQ(bridge.State().slots[2].inUse, 1);

  testing::Command(bridge, 0x05, 0x20, 4);
  testing::Sample(bridge, testing::kEnrolPurpose);
  // The commit's status read is the third transfer of its exchange.
  ASSERT_TRUE(bridge.Inject(Fault::FailedStatus(6).AtTransfer(bridge.TransferCount() + 3)));
  EXPECT_EQ(testing::Command(bridge, 0x85, 0x21, 1, 0, 32, testing::SecureId(1)).statusBlock, StatusBytes(6));
  EXPECT_EQ(bridge.State().slots[4].inUse, 0);
  EXPECT_EQ(testing::Command(bridge, 0x85, 0x21, 1, 0, 32, testing::SecureId(1)).statusBlock, testing::Ok())
      << "the enrolment stayed open";
  EXPECT_EQ(bridge.State().slots[4].inUse, 1);
  EXPECT_EQ(bridge.UnfiredFaults(), 0u);
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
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
  bridge.UpdateState([](BridgeState& s) { s.stagedFirmwareVersion = s.firmwareVersion; });
  bridge.Inject(Fault::Stall().AtVendor(kRequestEraseFlash, 3));
  bridge.Inject(Fault::Timeout().AtVendorValue(kRequestDeviceInfo, 13));
  bridge.Inject(Fault::ShortRead(2).AtVendorValue(kRequestDeviceInfo, 8, 2));
  std::vector<NTSTATUS> erases;
  for (std::uint16_t index : {0x0EB0, 0x0EC0, 0x0ED0, 0x0EE0}) {
    erases.push_back(bridge.ControlTransfer({0x40, kRequestEraseFlash, 0, index, 0}, {}, 5000).status);
  }
  EXPECT_EQ(erases, (std::vector<NTSTATUS>{STATUS_SUCCESS, STATUS_SUCCESS, STATUS_UNSUCCESSFUL, STATUS_SUCCESS}));
  EXPECT_EQ(bridge.Activity().erasedAddresses, (std::vector<std::uint32_t>{0xEB000, 0xEC000, 0xEE000}));

  std::array<std::uint8_t, 8> block{};
  EXPECT_EQ(bridge.ControlTransfer({0xC0, 7, 12, 0, 8}, block, 5000).status, STATUS_SUCCESS);
  EXPECT_EQ(bridge.ControlTransfer({0xC0, 7, 13, 0, 8}, block, 5000).status, STATUS_IO_TIMEOUT);
  EXPECT_EQ(bridge.ControlTransfer({0xC0, 7, 13, 0, 8}, block, 5000).status, STATUS_SUCCESS);
  EXPECT_EQ(bridge.ControlTransfer({0xC0, 7, 8, 0, 8}, block, 5000).bytes, 8u);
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

// A fault that cannot act where it is aimed is refused when it is armed, with the reason.
struct RefusedFault {
  const char* name;
  Fault fault;
};

void PrintTo(const RefusedFault& c, std::ostream* os) { *os << c.name; }

class FaultRefusal : public ::testing::TestWithParam<RefusedFault> {};

TEST_P(FaultRefusal, IsRefusedWhenArmed) {
  Bridge bridge;
  std::string why;
  EXPECT_FALSE(bridge.Inject(GetParam().fault, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(bridge.UnfiredFaults(), 0u) << "a refused fault is not armed";
}

INSTANTIATE_TEST_SUITE_P(
    Aims, FaultRefusal,
    ::testing::Values(RefusedFault{"StatusOnPostUpdate", Fault::FailedStatus(1).AtCommand(0x06, 0x06)},
                      RefusedFault{"ShortOnOutData", Fault::ShortRead(1).AtCommand(0x85, 0x01).InPhase(FaultPhase::Data)},
                      RefusedFault{"EmptyOnBlock", Fault::EmptyRead().AtCommand(0x05, 0x13).InPhase(FaultPhase::Block)},
                      RefusedFault{"ReadFaultOnPostUpdate", Fault::Overrun(1).AtCommand(0x06, 0x06)},
                      RefusedFault{"DataPhaseOfCommandWithoutOne", Fault::Stall().AtCommand(0x05, 0x13).InPhase(FaultPhase::Data)},
                      RefusedFault{"CorruptPastTheStatus", Fault::Corrupt(5, 1).AtCommand(0x05, 0x13)},
                      RefusedFault{"CorruptPastFixedData", Fault::Corrupt(2, 1).AtCommand(0x45, 0x0D)},
                      RefusedFault{"UnknownCommand", Fault::Stall().AtCommand(0x05, 0x7F)},
                      RefusedFault{"ClassWithoutDirectionBits", Fault::Stall().AtCommand(0x05, 0x0D)},
                      RefusedFault{"RejectOnCaptureStatus", Fault::RejectSample(7).AtCommand(0x45, 0x06)},
                      RefusedFault{"CaptureStatusOnSample", Fault::CaptureStatus(2).AtCommand(0x45, 0x08)},
                      RefusedFault{"MalformedTable", Fault::MalformedConnect(ConnectDefect::ClaimLength).AtCommand(0x45, 0x0E)},
                      RefusedFault{"DeviceFaultByTransfer", Fault::RejectSample(7).AtTransfer(3)},
                      RefusedFault{"TransferZero", Fault::Stall().AtTransfer(0)},
                      RefusedFault{"StatusOnVendorRequest", Fault::FailedStatus(1).AtVendor(kRequestDeviceInfo)},
                      RefusedFault{"ReadFaultOnErase", Fault::ShortRead(1).AtVendor(kRequestEraseFlash)},
                      RefusedFault{"UnknownVendorRequest", Fault::Stall().AtVendor(5)}),
    [](const auto& info) { return std::string(info.param.name); });

// The bridge reports the faults that took no effect, and why when it knows.
TEST(FaultReport, NamesFaultsThatNeverFiredOrActedOnNothing) {
  Bridge bridge;
  ASSERT_TRUE(bridge.Inject(Fault::Stall().AtCommand(0x45, 0x0E)));
  ASSERT_TRUE(bridge.Inject(Fault::ShortRead(1).AtTransfer(1)));      // the command block: OUT
  ASSERT_TRUE(bridge.Inject(Fault::RejectSample(9).AtCommand(0x45, 0x08)));
  ASSERT_TRUE(bridge.Inject(Fault::Stall().AtCommand(0x05, 0x13)));    // fires
  EXPECT_EQ(Exchange(bridge, MakeCommandBlock(0x05, 0x13)).failedTransfer, 1);
  EXPECT_EQ(Exchange(bridge, MakeCommandBlock(0x05, 0x05, 2)).statusBlock, testing::Ok());
  EXPECT_EQ(Exchange(bridge, MakeCommandBlock(0x45, 0x08, 2, 0, 0, 9)).statusBlock, StatusBytes(4));
  bridge.ExpectViolation(ViolationKind::DeviceState);  // the sample accepted with none captured
  const std::vector<std::string> report = bridge.UnfiredFaultReport();
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[0], "stall@45/0E: never fired");
  EXPECT_EQ(report[1], "short:1@transfer:1: fell on an OUT transfer");
  EXPECT_EQ(report[2], "reject:9@45/08: no sample was waiting");
}

// A scripted sensor: a bad capture, then a good one; a capture status of the script.
TEST(FaultScript, BadCaptureThenGoodAndScriptedStatus) {
  BridgeState state;
  state.enrollSamples = 2;
  Bridge bridge(state);
  ASSERT_TRUE(bridge.Inject(Fault::RejectSample(21).AtCommand(0x45, 0x08)));
  ASSERT_TRUE(bridge.Inject(Fault::CaptureStatus(2).AtCommand(0x45, 0x06, 2)));
  testing::Command(bridge, 0x05, 0x20, 0);
  const auto bad = testing::Sample(bridge, testing::kEnrolPurpose);
  EXPECT_EQ(bad.in.at(0), 21);
  EXPECT_EQ(bad.in.at(1), 0) << "the bad sample is not counted";
  const auto good = testing::Sample(bridge, testing::kEnrolPurpose);
  EXPECT_EQ(good.in.at(0), 0);
  EXPECT_EQ(good.in.at(1), 1);
  EXPECT_EQ(bridge.UnfiredFaults(), 0u);
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

// A read that nothing answers takes its time-out on the stand-in clock; a delayed transfer
// is held while other transfers go on, and both end early when the device is removed.
TEST(FaultTime, UnansweredReadTakesItsTimeOut) {
  Bridge bridge;
  bridge.ExpectViolation(ViolationKind::StrayRead);
  std::array<std::uint8_t, 5> status{};
  const std::uint64_t before = ferrowyn::clock::NowMs();
  EXPECT_EQ(bridge.BulkRead(testing::kBulkIn, status, 30000).status, STATUS_IO_TIMEOUT);
  EXPECT_GE(ferrowyn::clock::NowMs() - before, 30000u);
  bridge.ResetPipe(testing::kBulkIn);
  EXPECT_EQ(bridge.Audit(), "");
}

TEST(FaultTime, DelayHoldsOneTransferWhileOthersGoOnUntilRemoval) {
  Bridge bridge;
  ASSERT_TRUE(bridge.Inject(Fault::Delay(0xFFFFFFF0u).AtCommand(0x05, 0x13)));
  std::atomic<bool> returned{false};
  NTSTATUS held = STATUS_SUCCESS;
  std::thread stuck([&] {
    held = bridge.BulkWrite(testing::kBulkOut, MakeCommandBlock(0x05, 0x13), 30000).status;
    returned = true;
  });
  while (bridge.Transfers().empty()) std::this_thread::yield();
  std::array<std::uint8_t, 8> block{};
  EXPECT_EQ(bridge.ControlTransfer({0xC0, kRequestDeviceInfo, 8, 0, 8}, block, 5000).status, STATUS_SUCCESS);
  EXPECT_FALSE(returned);
  bridge.Remove();
  stuck.join();
  EXPECT_EQ(held, STATUS_DEVICE_NOT_CONNECTED);
}

TEST(FaultTime, TransferWithoutTimeOutHangsUntilRemoval) {
  Bridge bridge;
  NTSTATUS status = STATUS_SUCCESS;
  std::thread hung([&] {
    std::array<std::uint8_t, 5> buffer{};
    status = bridge.BulkRead(testing::kBulkIn, buffer, usb::kNoTimeout).status;
  });
  auto hasUnanswered = [&] {
    for (const Violation& v : bridge.Violations())
      if (v.kind == ViolationKind::Unanswered) return true;
    return false;
  };
  while (!hasUnanswered()) std::this_thread::yield();
  bridge.Remove();
  hung.join();
  EXPECT_EQ(status, STATUS_DEVICE_NOT_CONNECTED);
}

}  // namespace
}  // namespace ferrowyn::sim
