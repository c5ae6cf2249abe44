// Bring-up that fails, and the steps whose failure it survives. A failed prepare-hardware
// is followed by release-hardware; the fixture's teardown checks that it left nothing.
#include <algorithm>
#include <functional>

#include "driver/protocol/DeviceErrorCode.h"
#include "platform/wdf/FrameworkControl.h"
#include "platform/win32/ConsoleCtrl.h"
#include "platform/win32/PowerNotify.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemConfig.h"
#include "tests/bringup/BringUpFixture.h"

namespace bringup_test {
namespace {

using Commands = std::vector<std::string>;
using Blocks = std::vector<std::uint16_t>;

// The first 13 is read while the link is built, the other five by the channel. A start that fails
// at one block shows the list up to and including that block.
const Blocks kAllBlocks = {13, 8, 10, 11, 12, 13};
// The protocol version is judged after block 12, so a refused version leaves the channel's 13
// unread.
const Blocks kBeforeGate = {13, 8, 10, 11, 12};

struct FailureCase {
  const char* name;
  // Runs before Start() and may change the bridge's configuration, add fault texts for it, or arm
  // a fault in the platform directly.
  std::function<void(ferrowyn::sim::BridgeConfig&, std::vector<std::string>&)> arrange;
  NTSTATUS status;
  Commands commands;  // the command blocks that reached the bridge, in order
  Blocks blocks;      // the information blocks read, in order
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailingBringUp : public BringUp, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingBringUp, EndsWithTheStatusOfItsStep) {
  const FailureCase& c = GetParam();
  // Must come before Start(), which builds the bridge from config_ and injects bridgeFaults_ into
  // it; later changes would not reach the bridge.
  c.arrange(config_, bridgeFaults_);
  const NTSTATUS status = Start();
  EXPECT_EQ(status, c.status) << std::hex << status;
  // Inside the fixture, Commands() is the inherited member that lists what the bridge received,
  // not the alias declared above.
  EXPECT_EQ(Commands(), c.commands);
  EXPECT_EQ(BlocksRead(), c.blocks);
}

// The text names a failure and, after the @, its place: a command such as 05/13, or a vendor
// request with its block, as in vendor:7:12. A trailing #2 picks the second such request. The
// lambda copies the text because the table keeps it long after this call.
auto Fault(std::string text) {
  return [text](ferrowyn::sim::BridgeConfig&, std::vector<std::string>& faults) { faults.push_back(text); };
}

auto HostBoundWithTable(std::vector<std::uint8_t> table) {
  return [table](ferrowyn::sim::BridgeConfig& config, std::vector<std::string>&) {
    // Bit 0 is host binding; without it the start does not read the table, and a bad one would go
    // unnoticed.
    config.state.featureBits = 0x01;
    ferrowyn::win32::SetSmbiosTable(table);
  };
}

std::vector<std::uint8_t> TableWithoutSystemInformation() {
  // Only a type 0 structure and the end marker: the table is well formed, but has no type 1
  // structure to take a UUID from.
  const ferrowyn::win32::smbios::Structure structures[] = {{.type = 0, .handle = 0, .formatted = {1, 2, 3, 4}},
                                                           ferrowyn::win32::smbios::EndOfTable()};
  return ferrowyn::win32::smbios::BuildRawTable(2, 8, structures);
}

// The two lists show how far each start came. Host-id failures stop after the link's block 13,
// before the channel reads anything. Status and length failures of a command carry its id and step
// in the status. In SampleCountByteOne, enrollSamples 0 makes byte 0 of the device information 1,
// one below the least that starts, so both commands have run by then.
const FailureCase kFailures[] = {
    {"ProtocolVersion43",
     [](ferrowyn::sim::BridgeConfig& config, std::vector<std::string>&) { config.state.protocolMinor = 3; },
     STATUS_UNSUCCESSFUL, {}, kBeforeGate},
    {"ProtocolVersion32",
     [](ferrowyn::sim::BridgeConfig& config, std::vector<std::string>&) { config.state.protocolMajor = 3; },
     STATUS_UNSUCCESSFUL, {}, kBeforeGate},
    {"SampleCountByteOne",
     [](ferrowyn::sim::BridgeConfig& config, std::vector<std::string>&) { config.state.enrollSamples = 0; },
     STATUS_UNSUCCESSFUL, {"05/13", "45/0D"}, kAllBlocks},
    {"StartupStatusByte", Fault("status:3@05/13"),
     static_cast<NTSTATUS>(DeviceErrorCode(kIdStartup, kStepStatusByte, STATUS_DATA_ERROR)), {"05/13"}, kAllBlocks},
    {"StartupEmptyStatus", Fault("empty@05/13"),
     static_cast<NTSTATUS>(DeviceErrorCode(kIdStartup, kStepStatusBlock, STATUS_INFO_LENGTH_MISMATCH)), {"05/13"},
     kAllBlocks},
    {"DeviceInfoShortData", Fault("short:1@45/0D"),
     static_cast<NTSTATUS>(DeviceErrorCode(kIdGetDeviceInfo, kStepDataPhase, STATUS_INFO_LENGTH_MISMATCH)),
     {"05/13", "45/0D"}, kAllBlocks},
    {"DeviceInfoStatusByte", Fault("status:1@45/0D"),
     static_cast<NTSTATUS>(DeviceErrorCode(kIdGetDeviceInfo, kStepStatusByte, STATUS_DATA_ERROR)), {"05/13", "45/0D"},
     kAllBlocks},
    {"Block8", Fault("timeout@vendor:7:8"), STATUS_IO_TIMEOUT, {}, {13, 8}},
    {"Block10", Fault("timeout@vendor:7:10"), STATUS_IO_TIMEOUT, {}, {13, 8, 10}},
    {"Block11", Fault("timeout@vendor:7:11"), STATUS_IO_TIMEOUT, {}, {13, 8, 10, 11}},
    {"Block12", Fault("timeout@vendor:7:12"), STATUS_IO_TIMEOUT, {}, kBeforeGate},
    // A short answer leaves the rest of the block zero: protocol version 0.0 here.
    {"Block12Short", Fault("short:4@vendor:7:12"), STATUS_UNSUCCESSFUL, {}, kBeforeGate},
    {"Block13OfTheChannel", Fault("timeout@vendor:7:13#2"), STATUS_IO_TIMEOUT, {}, kAllBlocks},
    {"IdleSettings",
     [](ferrowyn::sim::BridgeConfig&, std::vector<std::string>&) {
       // The idle settings are the last step, so the bridge has seen every block and both
       // commands, yet the start still fails.
       ferrowyn::faults::Arm("WdfDeviceAssignS0IdleSettings", {STATUS_INSUFFICIENT_RESOURCES});
     },
     STATUS_INSUFFICIENT_RESOURCES, {"05/13", "45/0D"}, kAllBlocks},
    {"UsbTarget",
     [](ferrowyn::sim::BridgeConfig&, std::vector<std::string>&) {
       // Without a USB target nothing can cross the wire, hence the two empty lists.
       ferrowyn::faults::Arm("WdfUsbTargetDeviceCreate", {STATUS_INSUFFICIENT_RESOURCES});
     },
     STATUS_INSUFFICIENT_RESOURCES, {}, {}},
    {"NoInterfaceZero",
     [](ferrowyn::sim::BridgeConfig& config, std::vector<std::string>&) {
       config.usb.hasInterface0 = false;
     },
     STATUS_INVALID_HANDLE, {}, {}},
    {"HostBoundWithoutTable",
     [](ferrowyn::sim::BridgeConfig& config, std::vector<std::string>&) {
       config.state.featureBits = 0x01;
       // Host binding is set and no table exists, so the host id cannot be read while the link is
       // built.
       ferrowyn::win32::SetNoSmbiosTable();
     },
     STATUS_UNSUCCESSFUL, {}, {13}},
    {"HostBoundWithoutSystemStructure", HostBoundWithTable(TableWithoutSystemInformation()), STATUS_UNSUCCESSFUL, {},
     {13}},
    {"HostBoundWithUnknownUuid", HostBoundWithTable(TableWithUuid({0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD,
                                                                   0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD})),
     STATUS_UNSUCCESSFUL, {}, {13}},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Steps, FailingBringUp, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The host id is read twice on a host-bound device: by the protocol object while the link
// is built, and by StartDevice. A table that can no longer be read at the second reading
// ends the start after the device information.
TEST_F(BringUp, AHostBoundDeviceWithoutHostIdAtStartDoesNotStart) {
  config_.state.featureBits = 0x01;
  // Armed so that the reading for the link still succeeds; a failure there would end the start
  // before any command, as in the HostBoundWithoutTable row.
  ferrowyn::faults::Arm("GetSystemFirmwareTable", {ERROR_NOT_FOUND, 2, 0});
  EXPECT_EQ(Start(), STATUS_UNSUCCESSFUL);
  const std::vector<std::string> commands = Commands();
  // Guards the iterator arithmetic below: end() - 2 is valid only with two or more commands.
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()), (std::vector<std::string>{"05/13", "45/0D"}));
}

// A capability block that the link cannot read only makes the plain protocol class: the
// channel's reading of block 13 still sets the flags.
TEST_F(BringUp, AnUnreadCapabilityBlockOfTheLinkIsNotFatal) {
  // 0x18 is bits 3 and 4, which give DisplayModeCommands and HashedIdentity, the two flags checked
  // below.
  config_.state.featureBits = 0x18;
  // #1 hits the link's reading of block 13 and leaves the channel's intact; the same fault with #2
  // is fatal, as the Block13OfTheChannel row shows.
  bridgeFaults_ = {"timeout@vendor:7:13#1"};
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  EXPECT_EQ(device_->DisplayModeCommands, 1u);
  EXPECT_EQ(device_->HashedIdentity, 1u);
}

struct SurvivedCase {
  const char* name;
  // Both the name under which the fault is armed and the key that selects the checks in the test
  // body, so a new call needs a branch there too.
  const char* call;
  // Wide enough for Win32 error codes and for NTSTATUS values, which are negative for errors.
  std::int64_t value;
};

void PrintTo(const SurvivedCase& c, std::ostream* os) { *os << c.name; }

class SurvivedFailure : public BringUp, public ::testing::WithParamInterface<SurvivedCase> {};

// Registrations, the OS version and the hardware-ID query may fail: the device starts.
TEST_P(SurvivedFailure, DoesNotStopTheStart) {
  ferrowyn::faults::Arm(GetParam().call, {GetParam().value});
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  const std::string call = GetParam().call;
  if (call == "PowerSettingRegisterNotification") {
    EXPECT_EQ(device_->DisplayNotifyHandle, nullptr);
    EXPECT_EQ(ferrowyn::win32::PowerNotificationCount(), 0u);
  } else if (call == "SetConsoleCtrlHandler") {
    EXPECT_EQ(ferrowyn::win32::ConsoleCtrlHandlerCount(), 0u);
  } else if (call == "GetVersionExW") {
    EXPECT_EQ(device_->OsMajorVersion + device_->OsMinorVersion + device_->OsBuildNumber + device_->OsPlatformId, 0u);
  } else {
    // Reached for the hardware-ID query. 0xFFFF marks an identifier that is not known.
    EXPECT_TRUE(device_->HardwareIdList.Strings.empty());
    EXPECT_EQ(device_->UsbVid, 0xFFFF);
    EXPECT_EQ(device_->UsbPid, 0xFFFF);
    EXPECT_EQ(device_->UsbRev, 0xFFFF);
  }
  // The device must still answer requests. The defaults give 13, which is 12 samples plus one, and
  // a capacity of 10; bytes 2 and 3, host binding and hashed identity, are 0.
  EXPECT_EQ(Send(IOCTL_MOC_GET_DEVICE_PARAMETERS, 8).output, (std::vector<std::uint8_t>{13, 10, 0, 0, 0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SurvivedFailure,
    ::testing::Values(SurvivedCase{"Notification", "PowerSettingRegisterNotification", ERROR_NOT_ENOUGH_MEMORY},
                      SurvivedCase{"ConsoleHandler", "SetConsoleCtrlHandler", ERROR_NOT_ENOUGH_MEMORY},
                      SurvivedCase{"OsVersion", "GetVersionExW", ERROR_INVALID_PARAMETER},
                      SurvivedCase{"HardwareId", "WdfDeviceQueryProperty", STATUS_INSUFFICIENT_RESOURCES}),
    [](const auto& info) { return std::string(info.param.name); });

struct HardwareIdCase {
  const char* name;
  std::vector<std::u16string> ids;
  // The expected identifiers, with 0xFFFF for one that the list does not yield.
  USHORT vid, pid, rev;
};

void PrintTo(const HardwareIdCase& c, std::ostream* os) { *os << c.name; }

class HardwareIds : public BringUp, public ::testing::WithParamInterface<HardwareIdCase> {};

TEST_P(HardwareIds, GiveTheUsbIdentifiers) {
  // A list that is not empty replaces the one Start() would derive from the bridge's state.
  hardwareIds_ = GetParam().ids;
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  EXPECT_EQ(device_->UsbVid, GetParam().vid);
  EXPECT_EQ(device_->UsbPid, GetParam().pid);
  EXPECT_EQ(device_->UsbRev, GetParam().rev);
}

// 300 bytes of hardware IDs do not fit the 256-byte buffer: the query fails and the device
// starts without identifiers, none of the bytes read.
const std::u16string kLongId = u"USB\\VID_1234&PID_5678&REV_0100&" + std::u16string(120, u'X');

// A missing revision costs only the revision, but an unreadable vendor discards the product and
// revision too, although both could be read. The long entry has 31 + 120 characters; with its
// terminator and the one ending the list that makes 153, or 306 bytes.
INSTANTIATE_TEST_SUITE_P(
    Lists, HardwareIds,
    ::testing::Values(HardwareIdCase{"WithAndWithoutRevision",
                                     {u"USB\\VID_1234&PID_5678&REV_0100", u"USB\\VID_1234&PID_5678"}, 0x1234, 0x5678,
                                     0x0100},
                      HardwareIdCase{"WithoutRevision", {u"USB\\VID_1234&PID_5678"}, 0x1234, 0x5678, 0xFFFF},
                      HardwareIdCase{"UnreadableVendor", {u"USB\\VID_XYZ&PID_5678&REV_0100"}, 0xFFFF, 0xFFFF, 0xFFFF},
                      HardwareIdCase{"LongerThanTheBuffer", {kLongId}, 0xFFFF, 0xFFFF, 0xFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bringup_test
