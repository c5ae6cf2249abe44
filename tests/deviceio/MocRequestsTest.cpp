// The device-I/O functions against the driver on the simulated bridge: what they send, how
// they read the answers, and the request error codes of failed requests, whose low half is
// the Win32 error a client sees for the same request under the same fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "adapter/deviceio/MocRequests.h"
#include "common/MocIoctl.h"
#include "sim/BridgeFault.h"
#include "tests/support/BridgeDriverTest.h"
#include "tests/support/PluggedDevice.h"

namespace deviceio_test {
namespace {

using ferrowyn::sim::Fault;

constexpr std::size_t kTableSize = 10 * 35;

class MocRequestsTest : public ferrowyn::testing::BridgeDriverTest {
 protected:
  void SetUp() override {
    ferrowyn::sim::BridgeState state;
    state.slots[0].inUse = 1;
    state.slots[0].subFactor = 3;
    state.slots[0].identity.fill(0x11);
    state.slots[4].inUse = 1;
    state.slots[4].subFactor = 5;
    state.slots[4].identity.fill(0x44);
    bridge_ = std::make_shared<ferrowyn::sim::Bridge>(state);
    ASSERT_NO_FATAL_FAILURE(BringUpDriver(ferrowyn::testing::PluggedDevice(bridge_)));
    pipeline_.SensorHandle = client_;
    MocDeviceBuffersCreate(&pipeline_, &buffers_);
    ASSERT_NE(buffers_, nullptr);
    MocDeviceHandleCreate(&pipeline_, &handle_);
    ASSERT_NE(handle_, nullptr);
    bridge_->ClearLog();
  }
  void TearDown() override {
    MocDeviceBuffersDestroy(buffers_);
    MocDeviceHandleDestroy(handle_);
    RemoveDriver();
    ExpectCleanEnd();
  }

  // Every later exchange of the command times out; the Win32 error a client then sees for
  // the same request.
  DWORD FailEvery(std::uint8_t classByte, std::uint8_t opcode, ULONG code, std::size_t inputSize,
                  std::size_t outputSize) {
    bridge_->Inject(Fault::Timeout().AtCommand(classByte, opcode, 0));
    const std::vector<std::uint8_t> input(inputSize, 0);
    return Send(code, input, outputSize).error;
  }

  WINBIO_PIPELINE pipeline_{};
  CMocDeviceBuffers* buffers_ = nullptr;
  CMocDeviceHandle* handle_ = nullptr;
};

TEST_F(MocRequestsTest, ReadTemplatesFillsTheCallersBufferWithTheTable) {
  std::array<UCHAR, kTableSize> table;
  table.fill(0xEE);
  ASSERT_EQ(MocReadTemplates(handle_, table.data(), table.size()), 0u);
  EXPECT_EQ(table[0], 1);
  EXPECT_EQ(table[2], 3);
  EXPECT_TRUE(std::all_of(table.begin() + 3, table.begin() + 35, [](UCHAR b) { return b == 0x11; }));
  EXPECT_EQ(table[4 * 35], 1);
  EXPECT_EQ(table[35], 0);
}

TEST_F(MocRequestsTest, FailedRequestsCarryTheirMarkerAndTheClientsError) {
  std::array<UCHAR, kTableSize> table{};
  const DWORD readError = FailEvery(0x45, 0x0E, IOCTL_MOC_READ_TEMPLATES, 0, table.size());
  ASSERT_NE(readError, 0u);
  EXPECT_EQ(MocReadTemplates(buffers_, table.data(), table.size()), 0xEF020000u | readError);
  bridge_->ClearFaults();

  const DWORD deleteError = FailEvery(0x05, 0x0F, IOCTL_MOC_DELETE_TEMPLATE, 1, 0);
  ASSERT_NE(deleteError, 0u);
  EXPECT_EQ(MocDeleteTemplate(handle_, 4), 0xEF010000u | deleteError);
  bridge_->ClearFaults();
}

TEST_F(MocRequestsTest, DeleteOfAllSlotsSendsTheSingleByteFF) {
  ASSERT_EQ(MocDeleteTemplate(handle_, kAllTemplateSlots), 0u);
  bool sent = false;
  for (const auto& record : bridge_->Commands())
    if (record.Name() == "05/0F") sent = record.block.p2 == 0xFF;
  EXPECT_TRUE(sent);
  const auto state = bridge_->State();
  EXPECT_TRUE(std::all_of(state.slots.begin(), state.slots.end(), [](const auto& slot) { return slot.inUse == 0; }));
}

TEST_F(MocRequestsTest, FailedIdentifyStillStoresZeroMatchInfo) {
  const DWORD error = FailEvery(0x45, 0x22, IOCTL_MOC_IDENTIFY, 0, 74);
  ASSERT_NE(error, 0u);
  WINBIO_IDENTITY identity;
  std::memset(&identity, 0xEE, sizeof(identity));
  UCHAR subFactor = 0xEE;
  ULONG reject = 0xEE;
  std::array<UCHAR, 8> matchInfo;
  matchInfo.fill(0xEE);
  EXPECT_EQ(MocIdentify(buffers_, nullptr, 0, &identity, &subFactor, &reject, nullptr, nullptr, matchInfo.data()),
            0xEE050000u | error);
  EXPECT_EQ(identity.Type, 0u);
  EXPECT_EQ(subFactor, 0);
  EXPECT_EQ(reject, 0u);
  EXPECT_EQ(matchInfo, (std::array<UCHAR, 8>{}));
  bridge_->ClearFaults();
}

// Without a sample taken since the last identification the chip answers status 12: not a
// failure of the request, but an unusable sample reported as reject detail 8.
TEST_F(MocRequestsTest, IdentifyWithoutASampleIsABadCaptureWithDetail8) {
  // The device refuses an identification before any sample: provoked on purpose here.
  bridge_->ExpectViolation(ferrowyn::sim::ViolationKind::DeviceState);
  WINBIO_IDENTITY identity{};
  UCHAR subFactor = 0xEE;
  ULONG reject = 0;
  EXPECT_EQ(MocIdentify(buffers_, nullptr, 0, &identity, &subFactor, &reject, nullptr, nullptr, nullptr),
            static_cast<ULONG>(WINBIO_E_BAD_CAPTURE));
  EXPECT_EQ(reject, 8u);
  EXPECT_EQ(identity.Type, 0u);
  EXPECT_EQ(subFactor, 0);
}

TEST_F(MocRequestsTest, EnrollBeginWithANonceStoresItsSizeEvenWhenItFails) {
  const DWORD error = FailEvery(0x05, 0x20, IOCTL_MOC_ENROLL_BEGIN, 1, 0);
  ASSERT_NE(error, 0u);
  PUCHAR nonce = nullptr;
  SIZE_T nonceSize = 0;
  EXPECT_EQ(MocEnrollBegin(buffers_, 1, &nonce, &nonceSize), 0xEE030000u | error);
  EXPECT_EQ(nonceSize, 32u);
  EXPECT_EQ(nonce, nullptr);
  bridge_->ClearFaults();
}

TEST_F(MocRequestsTest, CommitRefusesASidLongerThanItsFieldWithoutARequest) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_SID;
  identity.Value.AccountSid.Size = 33;
  EXPECT_EQ(MocEnrollCommit(buffers_, &identity, 1), static_cast<ULONG>(E_INVALIDARG));
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
}  // namespace deviceio_test
