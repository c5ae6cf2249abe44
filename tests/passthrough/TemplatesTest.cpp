// The template table through the driver: reading it for any length and deleting one slot
// or all of them, on both kinds of device.
#include "tests/passthrough/DeviceKinds.h"
#include "tests/sim/DeviceSteps.h"

namespace passthrough_test {
namespace {

using ferrowyn::sim::Finger;
using ferrowyn::sim::testing::Join;
using ferrowyn::sim::testing::SecureId;

using TemplateTable = OnEachDevice;

TEST_P(TemplateTable, ReadsTheDeviceRecordsForTheWholeOutput) {
  ASSERT_NO_FATAL_FAILURE(EnrolThroughDriver(2, SecureId(0x30), 6, Finger::WithNumber(4)));
  ClearLog();
  const std::size_t recordSize = HostBound() ? 52 : 35;
  const std::size_t tableSize = 10 * recordSize;

  // Twice the table: the device sends its ten records, the rest of the output reads as free.
  const Reply reply = Send(IOCTL_MOC_READ_TEMPLATES, {}, 2 * tableSize);
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, 2 * tableSize);
  ASSERT_EQ(Commands(), std::vector<std::string>{"45/0E"});
  const auto record = Records()[0];
  EXPECT_EQ(record.block.length, 2 * tableSize);
  ASSERT_EQ(record.dataIn.size(), tableSize);
  EXPECT_EQ(reply.output, Join({record.dataIn, Bytes(tableSize, 0)}));

  Bytes slot2 = Join({{1, 1, 6}, SecureId(0x30)});
  if (HostBound()) slot2 = Join({slot2, {Protocol().HostSlot}, Bytes(kMachineHostId.begin(), kMachineHostId.end())});
  EXPECT_EQ(Bytes(reply.output.begin() + 2 * recordSize, reply.output.begin() + 3 * recordSize), slot2);
}

TEST_P(TemplateTable, DeletesOneSlotOrEveryOne) {
  ASSERT_NO_FATAL_FAILURE(EnrolThroughDriver(2, SecureId(0x30), 6, Finger::WithNumber(4)));
  ASSERT_NO_FATAL_FAILURE(EnrolThroughDriver(5, SecureId(0x50), 6, Finger::WithNumber(5)));
  ClearLog();

  ASSERT_EQ(Send(IOCTL_MOC_DELETE_TEMPLATE, {2}).status, STATUS_SUCCESS);
  EXPECT_EQ(bridge_->State().slots[2].inUse, 0);
  EXPECT_EQ(bridge_->State().slots[5].inUse, 1);
  const Reply all = Send(IOCTL_MOC_DELETE_TEMPLATE, {255});
  EXPECT_EQ(all.status, STATUS_SUCCESS);
  EXPECT_EQ(all.information, 0u);
  EXPECT_EQ(bridge_->State().slots[5].inUse, 0);

  const auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Name(), "05/0F");
  EXPECT_EQ(records[0].block.p2, 2);
  EXPECT_EQ(records[1].block.p2, 255) << "passed on unchanged";
}

INSTANTIATE_ON_EACH_DEVICE(TemplateTable);

}  // namespace
}  // namespace passthrough_test
