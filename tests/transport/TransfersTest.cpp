// The raw transfers and the vendor requests: what a short or failed bulk transfer leaves,
// the pipe resets, the memory objects and time-outs, the device-information read and the
// flash erase.
#include <gtest/gtest.h>

#include <array>

#include "driver/transport/UsbTransfers.h"
#include "tests/transport/TransportFixture.h"

namespace transport_test {
namespace {

using TransfersTest = TransportTest;

TEST_F(TransfersTest, ShortBulkReadWritesOnlyWhatArrived) {
  backend_->QueueReadBytes({1, 2, 3});
  std::array<std::uint8_t, 8> destination;
  // The fill value differs from the delivered bytes, so a write past the third byte would show.
  // transferred starts at 99 for the same reason: a call that never sets it fails the check.
  destination.fill(0xAA);
  ULONG transferred = 99;
  EXPECT_EQ(BulkRead(link_.Pipes.get(), destination, transferred), STATUS_SUCCESS);
  EXPECT_EQ(transferred, 3u);
  EXPECT_EQ(destination, (std::array<std::uint8_t, 8>{1, 2, 3, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));

  const std::vector<Logged> reads = backend_->Of(Kind::BulkIn);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].endpoint, 0x82);
  EXPECT_EQ(reads[0].requested, 8u) << "a memory object of exactly the asked length";
  EXPECT_EQ(reads[0].timeoutMs, 30000u);
  // The count must be back at memoryBefore_, so a call that kept its memory object would fail
  // here.
  EXPECT_EQ(ferrowyn::wdf::LiveMemoryObjects(), memoryBefore_);
}

TEST_F(TransfersTest, FailedBulkReadResetsInPipeAndDeliversNothing) {
  // The backend does place the three bytes in the transfer's buffer despite the time-out. The
  // destination must stay zero, so the copy out may happen only after the status has been checked.
  backend_->QueueRead({STATUS_IO_TIMEOUT, {9, 9, 9}});
  std::array<std::uint8_t, 5> destination{};
  ULONG transferred = 99;
  EXPECT_EQ(BulkRead(link_.Pipes.get(), destination, transferred), STATUS_IO_TIMEOUT);
  EXPECT_EQ(transferred, 0u);
  EXPECT_EQ(destination, (std::array<std::uint8_t, 5>{}));
  EXPECT_EQ(Resets(0x82), 1u);
  EXPECT_EQ(Resets(0x01), 0u);
  const std::vector<Logged> log = backend_->Log();
  // The log holds the read first and the reset second; the size is asserted so that log[1] exists.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].kind, Kind::Reset);
  EXPECT_EQ(log[1].endpoint, 0x82);
  EXPECT_EQ(ferrowyn::wdf::LiveMemoryObjects(), memoryBefore_);
}

TEST_F(TransfersTest, FailedBulkWriteResetsOutPipe) {
  backend_->QueueWrite(STATUS_UNSUCCESSFUL);
  const std::array<std::uint8_t, 4> source{1, 2, 3, 4};
  ULONG transferred = 99;
  EXPECT_EQ(BulkWrite(link_.Pipes.get(), source, transferred), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transferred, 0u);
  EXPECT_EQ(Resets(0x01), 1u);
  EXPECT_EQ(Resets(0x82), 0u);
  const std::vector<Logged> writes = backend_->Of(Kind::BulkOut);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].bytes, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(writes[0].timeoutMs, 30000u);
  EXPECT_EQ(ferrowyn::wdf::LiveMemoryObjects(), memoryBefore_);
}

TEST_F(TransfersTest, MemoryObjectFailureSendsNothing) {
  // The failure comes before any transfer, and the empty log also covers resets: a pipe that was
  // not used must not be reset.
  ferrowyn::faults::Arm("WdfMemoryCreate", {STATUS_INSUFFICIENT_RESOURCES});
  const std::array<std::uint8_t, 4> source{1, 2, 3, 4};
  ULONG transferred = 99;
  EXPECT_EQ(BulkWrite(link_.Pipes.get(), source, transferred), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(transferred, 0u);
  EXPECT_TRUE(backend_->Log().empty());
  EXPECT_EQ(Resets(0x01), 0u);
}

TEST_F(TransfersTest, MissingBulkPipeIsNeverUsed) {
  DeviceDescriptor descriptor = BridgeDescriptor();
  // With only an interrupt pipe, neither bulk pipe is found. The read goes through the link's
  // pipes and the write through the channel's, so both objects are covered.
  descriptor.pipes = {{0x83, PipeType::Interrupt, 64}};
  Bring(descriptor);
  std::array<std::uint8_t, 5> buffer{};
  ULONG transferred = 0;
  EXPECT_EQ(BulkRead(link_.Pipes.get(), buffer, transferred), STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_EQ(BulkWrite(channel_->Pipes.get(), buffer, transferred), STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_TRUE(backend_->Log().empty());
}

TEST_F(TransfersTest, ReadDeviceInfoTakesInformationalStatusAsSuccess) {
  // The top two bits are 01, the informational severity, which NT_SUCCESS accepts. The caller must
  // still get exactly STATUS_SUCCESS and not this value.
  constexpr NTSTATUS kInformational = FERROWYN_NT(0x40000123);
  backend_->QueueControl({kInformational, {8, 7, 6, 5, 4, 3, 2, 1}});
  DeviceInfoBlock block{};
  EXPECT_EQ(ReadDeviceInfo(channel_, 12, block.data()), STATUS_SUCCESS);
  EXPECT_EQ(block, (DeviceInfoBlock{8, 7, 6, 5, 4, 3, 2, 1}));
  const std::vector<Logged> log = backend_->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].setup.requestType, 0xC0);
  EXPECT_EQ(log[0].setup.request, 7);
  EXPECT_EQ(log[0].setup.value, 12);
  EXPECT_EQ(log[0].setup.length, 8);
  EXPECT_EQ(log[0].requested, 8u);
  EXPECT_EQ(log[0].timeoutMs, 5000u);
}

TEST_F(TransfersTest, ReadDeviceInfoFailures) {
  backend_->QueueControl({STATUS_IO_TIMEOUT, {}});
  DeviceInfoBlock block{};
  EXPECT_EQ(ReadDeviceInfo(channel_, 10, block.data()), STATUS_IO_TIMEOUT);
  // Removes the entry of the timed-out read, so the empty log below speaks only for the call with
  // the null buffer.
  backend_->ClearLog();
  EXPECT_EQ(ReadDeviceInfo(channel_, 10, nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(backend_->Log().empty());
}

TEST_F(TransfersTest, EraseSends270SectorRequests) {
  // No control answers are queued, so each request gets the default success and the erase runs to
  // its end.
  EXPECT_EQ(EraseFlashRegion(channel_), STATUS_SUCCESS);
  const std::vector<Logged> log = backend_->Log();
  ASSERT_EQ(log.size(), 270u);
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].kind, Kind::Control);
    EXPECT_EQ(log[i].setup.requestType, 0x40);
    EXPECT_EQ(log[i].setup.request, 0x33);
    EXPECT_EQ(log[i].setup.value, 0);
    // The index grows by 0x10 per request: the last one, i = 269, gives 0x0EB0 + 0x10D0 = 0x1F80.
    EXPECT_EQ(log[i].setup.index, 0x0EB0 + 0x10 * i);
    EXPECT_EQ(log[i].setup.length, 0);
    EXPECT_EQ(log[i].requested, 0u) << "no data stage";
  }
  EXPECT_EQ(log.back().setup.index, 0x1F80);
}

TEST_F(TransfersTest, EraseStopsAtTheFirstFailure) {
  // A default answer is a success without data, so two sectors pass and the third fails, at index
  // 0x0EB0 + 0x20 = 0x0ED0. The caller gets STATUS_UNSUCCESSFUL instead of the time-out, and no
  // request may follow the failed one.
  backend_->QueueControl({});
  backend_->QueueControl({});
  backend_->QueueControl({STATUS_IO_TIMEOUT, {}});
  EXPECT_EQ(EraseFlashRegion(channel_), STATUS_UNSUCCESSFUL);
  const std::vector<Logged> log = backend_->Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].setup.index, 0x0ED0);
  // The trace shows the full address, which is the request's index times 0x100: 0x0ED0 becomes
  // ed000.
  EXPECT_TRUE(Traced("flash erase stopped at address ed000"));
}

}  // namespace
}  // namespace transport_test
