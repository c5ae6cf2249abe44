// IOCTL_MOC_DELETE_TEMPLATES: the request completes without waiting for the device, then
// the slots are deleted on the channel in list order, at least 100 ms apart; a failed
// deletion does not stop the job; a release of the device finishes a running job's
// deletions without the pacing, and a request whose job cannot start is not answered as
// done.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "common/MocIoctl.h"
#include "driver/record/EnrollRecord.h"
#include "platform/wdf/FrameworkControl.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Win32.h"
#include "tests/firmware/DriverOnBridge.h"
#include "tests/support/CommandGate.h"

namespace firmware_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class DeleteTemplates : public DriverOnBridge {
 protected:
  DeleteTemplates() { holdD0_ = false; }  // each deletion brings the device to D0 itself

  std::shared_ptr<ferrowyn::usb::UsbBackend> Plug(std::shared_ptr<ferrowyn::sim::Bridge> bridge) override {
    gate_ = std::make_shared<ferrowyn::testing::CommandGate>(std::move(bridge));
    gate_->Close(0x05, 0x0F);  // every deletion waits until the test opens the gate
    return gate_;
  }

  // The slots of the delete commands the bridge received, in order.
  std::vector<std::uint8_t> DeletedSlots() const {
    std::vector<std::uint8_t> slots;
    for (const ferrowyn::sim::CommandRecord& command : bridge_->Commands())
      if (command.Name() == "05/0F") slots.push_back(command.block.p2);
    return slots;
  }
  // A job enters before its request completes and its thread starts after: wait for both.
  bool JobsEnded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (device_->DeleteJobs.Running() != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return device_->DeleteJobs.Running() == 0 && ferrowyn::win32::WaitForRunningThreads(30000);
  }

  std::shared_ptr<ferrowyn::testing::CommandGate> gate_;
};

TEST_F(DeleteTemplates, CompletesWithoutWaitingThenDeletesInListOrderAHundredMillisecondsApart) {
  // The gate holds every deletion: the completion cannot have waited for one.
  const Reply reply = Send(IOCTL_MOC_DELETE_TEMPLATES, Bytes{2, 5, 7});
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, 0u);
  EXPECT_TRUE(gate_->PassTimes().empty());

  gate_->Open();
  ASSERT_TRUE(gate_->WaitForArrivals(3));
  ASSERT_TRUE(JobsEnded());
  EXPECT_EQ(DeletedSlots(), (Bytes{2, 5, 7}));
  const std::vector<std::uint64_t> times = gate_->PassTimes();
  ASSERT_EQ(times.size(), 3u);
  EXPECT_GE(times[1] - times[0], 100u);
  EXPECT_GE(times[2] - times[1], 100u);
  EXPECT_EQ(device_->DeleteListLength, 3u);
}

TEST_F(DeleteTemplates, AFailedDeletionDoesNotStopTheJob) {
  gate_->Open();
  bridge_->Inject(ferrowyn::sim::Fault::FailedStatus(3, 0x04030201).AtCommand(0x05, 0x0F, 2));
  const double scale = ferrowyn::clock::Scale();
  ferrowyn::clock::SetScale(20);
  EXPECT_EQ(Send(IOCTL_MOC_DELETE_TEMPLATES, Bytes{1, 2, 3, 255}).status, STATUS_SUCCESS);
  ASSERT_TRUE(gate_->WaitForArrivals(4));
  ASSERT_TRUE(JobsEnded());
  ferrowyn::clock::SetScale(scale);
  EXPECT_EQ(DeletedSlots(), (Bytes{1, 2, 3, 255}));
}

// The job brings an idle device back to D0 for each deletion.
TEST_F(DeleteTemplates, RunsWhileTheDeviceIdles) {
  gate_->Open();
  ferrowyn::wdf::IdleNow(host_.Device());
  ASSERT_TRUE(ferrowyn::wdf::WaitForPowerState(host_.Device(), WdfPowerDeviceD2, std::chrono::seconds(30)));
  EXPECT_EQ(Send(IOCTL_MOC_DELETE_TEMPLATES, Bytes{4}).status, STATUS_SUCCESS);
  ASSERT_TRUE(gate_->WaitForArrivals(1));
  ASSERT_TRUE(JobsEnded());
  EXPECT_EQ(DeletedSlots(), (Bytes{4}));
  EXPECT_EQ(ferrowyn::wdf::IdleReferences(host_.Device()), 0);
}

// Each job deletes the list of its own request, even when the next request comes at once.
TEST_F(DeleteTemplates, TwoRequestsDeleteBothLists) {
  EXPECT_EQ(Send(IOCTL_MOC_DELETE_TEMPLATES, Bytes{1, 2}).status, STATUS_SUCCESS);
  EXPECT_EQ(Send(IOCTL_MOC_DELETE_TEMPLATES, Bytes{8, 9}).status, STATUS_SUCCESS);
  gate_->Open();
  ASSERT_TRUE(gate_->WaitForArrivals(4));
  ASSERT_TRUE(JobsEnded());
  Bytes slots = DeletedSlots();
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(slots, (Bytes{1, 2, 8, 9}));
}

struct ListCase {
  const char* label;
  std::size_t length;
  NTSTATUS status;
};

class DeleteLists : public DeleteTemplates, public testing::WithParamInterface<ListCase> {};

TEST_P(DeleteLists, ThatDeleteNothing) {
  gate_->Open();
  EXPECT_EQ(Send(IOCTL_MOC_DELETE_TEMPLATES, Bytes(GetParam().length, 1)).status, GetParam().status);
  ASSERT_TRUE(JobsEnded());
  EXPECT_TRUE(DeletedSlots().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteLists,
                         testing::Values(ListCase{"Empty", 0, STATUS_SUCCESS},
                                         ListCase{"LongerThanTheList", 257, STATUS_INVALID_BUFFER_SIZE}),
                         [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.label); });

TEST_F(DeleteTemplates, AJobWhoseThreadCannotBeMadeFailsItsRequest) {
  gate_->Open();
  ferrowyn::faults::Arm("CreateThread", {.value = ERROR_NOT_ENOUGH_MEMORY});
  EXPECT_EQ(Send(IOCTL_MOC_DELETE_TEMPLATES, Bytes{1, 2}).status, STATUS_INSUFFICIENT_RESOURCES);
  ASSERT_TRUE(JobsEnded());  // the job leaves when its thread cannot be made
  EXPECT_GE(ferrowyn::faults::Uses("CreateThread"), 1u);
  EXPECT_TRUE(DeletedSlots().empty());
}

// The removal of the device while a job paces: every slot its request acknowledged is free
// on the device afterwards. The job's first deletion waits at the gate until the release
// has begun to finish the jobs (no new job can enter then).
TEST_F(DeleteTemplates, ARemovalFinishesTheDeletionsARequestAcknowledged) {
  bridge_->UpdateState([](ferrowyn::sim::BridgeState& state) {
    for (const std::size_t slot : {2, 5, 7}) state.slots[slot].inUse = 1;
  });
  EXPECT_EQ(Send(IOCTL_MOC_DELETE_TEMPLATES, Bytes{2, 5, 7}).status, STATUS_SUCCESS);
  ASSERT_TRUE(gate_->WaitForArrivals(1));
  std::thread removal([&] { host_.RemoveDevice(); });
  // A probe job is refused once the release finishes the jobs.
  bool finishing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!finishing && std::chrono::steady_clock::now() < deadline) {
    finishing = !device_->DeleteJobs.Enter();
    if (!finishing) {
      device_->DeleteJobs.Leave();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  gate_->Open();
  removal.join();
  device_ = nullptr;
  EXPECT_TRUE(finishing);
  EXPECT_EQ(DeletedSlots(), (Bytes{2, 5, 7}));
  const ferrowyn::sim::BridgeState state = bridge_->State();
  for (const std::size_t slot : {2, 5, 7}) EXPECT_EQ(state.slots[slot].inUse, 0) << "slot " << slot;
}

// Release finishes a full list of 256 slots at once, and refuses a job after it began.
TEST_F(DeleteTemplates, AReleaseFinishesARunningJobAndRefusesNewOnes) {
  gate_->Open();
  Bytes slots(256);
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<std::uint8_t>(i % 10);
  EXPECT_EQ(Send(IOCTL_MOC_DELETE_TEMPLATES, slots).status, STATUS_SUCCESS);
  ASSERT_TRUE(gate_->WaitForArrivals(1));
  FinishDeleteJobs(*device_);  // as release-hardware does: without the 100 ms pacing
  EXPECT_EQ(device_->DeleteJobs.Running(), 0u);
  EXPECT_EQ(DeletedSlots(), slots);
  // A request the released device can no longer carry out is not answered as done.
  EXPECT_EQ(Send(IOCTL_MOC_DELETE_TEMPLATES, Bytes{1}).status, STATUS_INVALID_DEVICE_STATE);
  ASSERT_TRUE(JobsEnded());
  EXPECT_EQ(DeletedSlots().size(), slots.size());
}

}  // namespace
}  // namespace firmware_test
