// The host binding of a host-bound device: which protocol class a session gets, the HostId
// it reads and the host slot it chooses from the device's template table.
//
// The choice is run on a protocol object of the host-bound class made on the pipes of the
// driver's own link, after the test has laid the bridge's template slots out as it wants.
#include <functional>
#include <optional>

#include "platform/win32/SystemConfig.h"
#include "tests/passthrough/PassThroughFixture.h"
#include "tests/sim/DeviceSteps.h"

namespace passthrough_test {
namespace {

using ferrowyn::sim::BridgeState;
using ferrowyn::sim::Fault;

// A used slot of this host or of another one, with its host slot byte.
void Place(BridgeState& state, std::size_t index, std::uint8_t hostSlot, bool thisHost, std::uint8_t inUse = 1) {
  ferrowyn::sim::TemplateSlot& slot = state.slots.at(index);
  slot.inUse = inUse;
  slot.identityKind = 1;
  slot.hostSlot = hostSlot;
  if (thisHost)
    std::copy(kMachineHostId.begin(), kMachineHostId.end(), slot.hostId.begin());
  else
    slot.hostId.fill(0x42);
}

struct ChoiceCase {
  const char* name;
  std::uint8_t capacity;
  std::function<void(BridgeState&)> slots;
  std::optional<std::uint32_t> shortRead;  // the table read delivers at most this many bytes
  std::uint8_t hostSlot;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

const ChoiceCase kChoices[] = {
    {"EmptyTable", 10, [](BridgeState&) {}, std::nullopt, 0},
    {"OtherHostsAt0And3", 10,
     [](BridgeState& s) {
       Place(s, 0, 0, false);
       Place(s, 4, 3, false);
     },
     std::nullopt, 4},
    {"ThisHostFirst", 10,
     [](BridgeState& s) {
       Place(s, 1, 2, true);
       Place(s, 6, 7, false);
     },
     std::nullopt, 2},
    {"ThisHostAfterAnother", 10,
     [](BridgeState& s) {
       Place(s, 1, 7, false);
       Place(s, 6, 2, true);
     },
     std::nullopt, 2},
    {"LowerIndexOfThisHostDecides", 10,
     [](BridgeState& s) {
       Place(s, 1, 5, true);
       Place(s, 4, 3, true);
     },
     std::nullopt, 5},
    {"InUseByte2IsNeitherThisHostNorCounted", 10,
     [](BridgeState& s) {
       Place(s, 0, 6, true, 2);
       Place(s, 2, 9, false, 2);
       Place(s, 3, 1, false);
     },
     std::nullopt, 2},
    {"LargestHostSlot255WrapsTo0", 10, [](BridgeState& s) { Place(s, 0, 255, false); }, std::nullopt, 0},
    // A device of 5 slots sends 260 of the 520 bytes asked for; nothing beyond counts.
    {"FiveSlotDevice", 5, [](BridgeState& s) { Place(s, 4, 3, false); }, std::nullopt, 4},
    // Only the first ten of twenty slots are read: this host's template in slot 15 is not seen.
    {"TwentySlotDeviceShowsTenRecords", 20,
     [](BridgeState& s) {
       Place(s, 0, 1, false);
       Place(s, 15, 6, true);
     },
     std::nullopt, 2},
    // A short transfer: only the records that arrived whole count.
    {"ShortTableCutsTheSecondRecord", 10,
     [](BridgeState& s) {
       Place(s, 0, 3, false);
       Place(s, 1, 8, false);
     },
     60, 4},
    {"ShortTableCutsTheFirstRecord", 10, [](BridgeState& s) { Place(s, 0, 3, false); }, 30, 0},
};

class HostBoundDevice : public PassThroughTest {
 protected:
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    config.state.SetFeature(ferrowyn::sim::kFeatureHostBinding, true);
  }
};

class HostSlotChoice : public HostBoundDevice, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(HostSlotChoice, FollowsTheTemplateTable) {
  const ChoiceCase& c = GetParam();
  bridge_->UpdateState([&](BridgeState& state) {
    state.SetCapacity(c.capacity);
    c.slots(state);
  });
  if (c.shortRead) bridge_->Inject(Fault::ShortRead(*c.shortRead).AtCommand(0x45, 0x0E));

  CHostBoundProtocol protocol(device_->Link->Pipes.get());
  ASSERT_EQ(protocol.Init(), STATUS_SUCCESS);
  EXPECT_EQ(protocol.HostSlot, c.hostSlot);
  EXPECT_EQ(Bytes(protocol.HostId.begin(), protocol.HostId.end()), Bytes(kMachineHostId.begin(), kMachineHostId.end()));

  // One read of ten 52-byte records, whatever the device holds.
  ASSERT_EQ(Commands(), std::vector<std::string>{"45/0E"});
  const auto record = Records()[0];
  EXPECT_EQ(record.block.length, 520);
  const std::size_t sent = std::min<std::size_t>(520, c.capacity * 52u);
  EXPECT_EQ(record.dataIn.size(), c.shortRead ? std::min<std::size_t>(sent, *c.shortRead) : sent);
}

INSTANTIATE_TEST_SUITE_P(Tables, HostSlotChoice, ::testing::ValuesIn(kChoices),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(HostBoundDevice, WithoutHostIdTheChoiceFailsAndSendsNothing) {
  ferrowyn::win32::SetNoSmbiosTable();
  CHostBoundProtocol protocol(device_->Link->Pipes.get());
  EXPECT_EQ(protocol.Init(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(protocol.HostSlot, 0xFF);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(HostBoundDevice, UnreadableTableFailsTheChoiceWithItsStatus) {
  bridge_->Inject(Fault::Timeout().AtCommand(0x45, 0x0E));
  CHostBoundProtocol protocol(device_->Link->Pipes.get());
  EXPECT_EQ(protocol.Init(), STATUS_IO_TIMEOUT);
  EXPECT_EQ(protocol.HostSlot, 0xFF);
}

TEST_F(HostBoundDevice, BringUpGivesTheSessionTheHostBoundClass) {
  const auto* protocol = dynamic_cast<const CHostBoundProtocol*>(&Protocol());
  ASSERT_NE(protocol, nullptr);
  EXPECT_EQ(Session().HostBound, 1u);
  EXPECT_EQ(Bytes(protocol->HostId.begin(), protocol->HostId.end()),
            Bytes(kMachineHostId.begin(), kMachineHostId.end()));
  EXPECT_EQ(protocol->HostSlot, 0);
}

class HostBoundDeviceWithTemplates : public HostBoundDevice {
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    HostBoundDevice::Configure(config);
    Place(config.state, 0, 0, false);
    Place(config.state, 7, 3, false);
  }
};

TEST_F(HostBoundDeviceWithTemplates, BringUpChoosesTheNextHostSlot) { EXPECT_EQ(Protocol().HostSlot, 4); }

// The first read of the capability block (the one that picks the protocol class) fails and
// bring-up's own read succeeds: the session has the plain class on a host-bound device.
class FirstCapabilityReadFails : public HostBoundDevice {
  void BeforeBringUp(ferrowyn::sim::Bridge& bridge) override {
    bridge.Inject(Fault::Timeout().AtVendorValue(ferrowyn::sim::kRequestDeviceInfo, 13));
  }
};

TEST_F(FirstCapabilityReadFails, CodesOfTheHostBoundFormAreRefusedRatherThanSentPlain) {
  ASSERT_EQ(device_->HostBinding, 1u);
  ASSERT_EQ(Session().HostBound, 0u);
  EXPECT_EQ(Send(IOCTL_MOC_ENROLL_COMMIT, Bytes(33, 1)).status, STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(Send(IOCTL_MOC_IDENTIFY, {}, 42).status, STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(Send(IOCTL_MOC_CHECK_DUPLICATE, {}, 35).status, STATUS_INVALID_DEVICE_STATE);
  EXPECT_TRUE(Commands().empty());
  // What does not depend on the class still works.
  EXPECT_EQ(Send(IOCTL_MOC_ENROLL_BEGIN, {0}).status, STATUS_SUCCESS);
  const Reply table = Send(IOCTL_MOC_READ_TEMPLATES, {}, 520);
  EXPECT_EQ(table.status, STATUS_SUCCESS);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"05/20", "45/0E"}));
}

using PlainDevice = PassThroughTest;

TEST_F(PlainDevice, BringUpGivesThePlainClassWithoutHostValues) {
  EXPECT_EQ(dynamic_cast<const CHostBoundProtocol*>(&Protocol()), nullptr);
  EXPECT_EQ(Session().HostBound, 0u);
  EXPECT_EQ(Protocol().HostSlot, 0xFF);
  EXPECT_EQ(Protocol().HostId, (std::array<UCHAR, 16>{}));
}

}  // namespace
}  // namespace passthrough_test
