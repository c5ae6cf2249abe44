// Counting the used template slots (the identify dispatch's count and the slots-full
// check), the console lock query, the console control handler and the idle time-out from
// the registry.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "common/MocIoctl.h"
#include "platform/base/Faults.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/WtsSession.h"
#include "tests/states/StatesOnBridge.h"

namespace states_test {
namespace {

// Checks the slot count, the console lock query, the control handler and the idle time-out against
// prepared surroundings. Slot tables and registry values are set in hooks that SetUp calls before
// bring-up, while the lock and control cases act on the running driver. The count and the lock
// query are called on the device object under DeviceLock; the slots-full check arrives as a client
// request.
struct SlotsCase {
  const char* name;
  std::uint8_t capacity;
  bool hostBinding;
  std::vector<std::uint8_t> byte0;  // byte 0 of each slot record, slot by slot
  std::size_t output;
  std::vector<std::uint8_t> reply;
  ULONG enrolled;
};
void PrintTo(const SlotsCase& c, std::ostream* os) { *os << c.name; }

class Slots : public StatesOnBridge, public ::testing::WithParamInterface<SlotsCase> {
 protected:
  void ConfigureSystem() override {
    // A host-bound device starts only on a host with an SMBIOS UUID.
    namespace smbios = ferrowyn::win32::smbios;
    const smbios::Structure structures[] = {
        smbios::SystemInformation({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), smbios::EndOfTable()};
    ferrowyn::win32::SetSmbiosTable(smbios::BuildRawTable(3, 4, structures));
  }
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    const SlotsCase& c = GetParam();
    config.state.SetCapacity(c.capacity);
    config.state.SetFeature(ferrowyn::sim::kFeatureHostBinding, c.hostBinding);
    // The list may be shorter than the capacity: SlotsZeroAndThree gives 6 bytes for 10 slots, and
    // the other 4 keep the config's initial value, which must not count as used.
    for (std::size_t slot = 0; slot < c.byte0.size(); ++slot) config.state.slots[slot].inUse = c.byte0[slot];
  }
};

// SetUp cleared the bridge's log, so the commands examined first come from the request alone.
// CountEnrolledTemplates reads the table too and therefore runs afterwards.
TEST_P(Slots, CheckAndCountReadTheWholeTable) {
  const SlotsCase& c = GetParam();
  ASSERT_EQ(device_->TemplateCapacity, c.capacity);
  const Reply reply = Send(IOCTL_MOC_CHECK_SLOTS_FULL, {}, c.output);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, c.output);
  EXPECT_EQ(reply.output, c.reply);
  // Host binding changes the record size, and the whole table must come in one command: 10 slots
  // of 35 bytes make 350, 4 host-bound slots of 52 make 208.
  const std::size_t recordSize = c.hostBinding ? 52 : 35;
  const auto records = bridge_->Commands();
  if (c.capacity == 0) {
    EXPECT_TRUE(records.empty()) << "no table to read";
  } else {
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].block.length, c.capacity * recordSize);
  }

  ULONG result = 1;
  UnderDeviceLock([&](CBioDev& device) { result = device.CountEnrolledTemplates(); });
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(device_->EnrolledCount, c.enrolled);
}

// A slot whose byte 0 is 2 does not count as used: {1, 2, 1} gives a count of 2 and the reply
// 0xFF. A full table replies 0, and so does a capacity of 0, where no slot is free. With no output
// buffer the request still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Tables, Slots,
    ::testing::Values(SlotsCase{"AllUsed", 10, false, std::vector<std::uint8_t>(10, 1), 1, {0}, 10},
                      SlotsCase{"OneFree", 10, false, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 1, {0xFF}, 9},
                      SlotsCase{"SlotsZeroAndThree", 10, false, {1, 0, 0, 1, 0, 2}, 1, {0xFF}, 2},
                      SlotsCase{"ByteTwoIsNotUsed", 3, false, {1, 2, 1}, 1, {0xFF}, 2},
                      SlotsCase{"HostBoundAllUsed", 4, true, {1, 1, 1, 1}, 1, {0}, 4},
                      SlotsCase{"LongerOutputIsZeroed", 2, false, {1, 1}, 4, {0, 0, 0, 0}, 2},
                      SlotsCase{"NoOutput", 2, false, {1, 0}, 0, {}, 1},
                      SlotsCase{"NoSlotsAreAllUsed", 0, false, {}, 1, {0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

using SlotReadFailure = StatesOnBridge;

TEST_F(SlotReadFailure, CheckCompletesUnsuccessfulAndCountStaysZero) {
  bridge_->Inject(ferrowyn::sim::Fault::FailedStatus(1).AtCommand(0x45, 0x0E, 0));
  EXPECT_EQ(Send(IOCTL_MOC_CHECK_SLOTS_FULL, {}, 1).status, STATUS_UNSUCCESSFUL);
  ULONG result = 0;
  UnderDeviceLock([&](CBioDev& device) {
    // The stale 7 shows that a failed read sets the count to 0 and does not keep the earlier
    // number.
    device.EnrolledCount = 7;
    result = device.CountEnrolledTemplates();
  });
  // The shift drops the low 20 bits, so only the top 12 bits of the result are compared.
  EXPECT_EQ(result >> 20, 0xE11u);  // error id 0x11, the table read
  EXPECT_EQ(device_->EnrolledCount, 0u);
}

// The console lock query, as the identify dispatch runs it.
struct LockCase {
  const char* name;
  DWORD sessionFlags;
  std::optional<ferrowyn::win32::WtsQueryAnswer> answer;
  bool fail;
  ULONG expected;
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class ConsoleLock : public StatesOnBridge, public ::testing::WithParamInterface<LockCase> {};

TEST_P(ConsoleLock, ReadsTheLevelOneSessionFlags) {
  const LockCase& c = GetParam();
  ferrowyn::win32::SetConsoleLockState(c.sessionFlags);
  if (c.answer) ferrowyn::win32::SetWtsQueryAnswer(*c.answer);
  if (c.fail) ferrowyn::faults::Arm("WTSQuerySessionInformationW", {ERROR_NOT_ENOUGH_MEMORY});
  // No case expects 12345, so a query that left its target unwritten would fail the comparison.
  ULONG target = 12345;
  UnderDeviceLock([&](CBioDev& device) { device.QueryConsoleLockState(target); });
  EXPECT_EQ(target, c.expected);
  // The caller must free the buffer that WTSQuerySessionInformationW returns, so none may remain
  // on the failing paths either.
  EXPECT_EQ(ferrowyn::win32::WtsOutstandingBufferCount(), 0u);
}

// The session flags pass through unchanged: 0 for locked, 1 for unlocked, 0xFFFFFFFF for unknown.
// The failing cases keep the session locked, so their 255 cannot be confused with its real flag,
// 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConsoleLock,
    ::testing::Values(
        LockCase{"Locked", WTS_SESSIONSTATE_LOCK, std::nullopt, false, 0},
        LockCase{"Unlocked", WTS_SESSIONSTATE_UNLOCK, std::nullopt, false, 1},
        LockCase{"Unknown", WTS_SESSIONSTATE_UNKNOWN, std::nullopt, false, 0xFFFFFFFF},
        LockCase{"QueryFails", WTS_SESSIONSTATE_LOCK, std::nullopt, true, 255},
        LockCase{"NoBuffer", WTS_SESSIONSTATE_LOCK, ferrowyn::win32::WtsQueryAnswer::NoBuffer, false, 255},
        LockCase{"ZeroBytes", WTS_SESSIONSTATE_LOCK, ferrowyn::win32::WtsQueryAnswer::ZeroBytes, false, 255},
        LockCase{"OtherLevel", WTS_SESSIONSTATE_LOCK, ferrowyn::win32::WtsQueryAnswer::OtherLevel, false, 255}),
    [](const auto& info) { return std::string(info.param.name); });

// The console control handler the bring-up registered.
class ConsoleControl : public StatesOnBridge, public ::testing::WithParamInterface<std::pair<DWORD, bool>> {};

TEST_P(ConsoleControl, HandlesOnlyShutdown) {
  const auto [type, handled] = GetParam();
  const ferrowyn::win32::ConsoleCtrlOutcome outcome = ferrowyn::win32::RaiseConsoleCtrl(type);
  // Without this, the cases that expect no handling would also pass with no handler registered at
  // all.
  EXPECT_GE(outcome.handlersCalled, 1u);
  EXPECT_EQ(outcome.handledBy == &CBioDev::ConsoleCtrlHandler, handled);
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleControl,
                         ::testing::Values(std::pair<DWORD, bool>{CTRL_SHUTDOWN_EVENT, true},
                                           std::pair<DWORD, bool>{CTRL_CLOSE_EVENT, false},
                                           std::pair<DWORD, bool>{CTRL_LOGOFF_EVENT, false},
                                           std::pair<DWORD, bool>{CTRL_C_EVENT, false},
                                           std::pair<DWORD, bool>{CTRL_BREAK_EVENT, false}));

// The registry value "IdleTimeout" of the hardware key.
struct RegistryCase {
  const char* name;
  std::optional<ferrowyn::wdf::RegistryValue> value;
  ULONG expected;
  bool read;
};
void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.name; }

class IdleTimeoutValue : public StatesOnBridge, public ::testing::WithParamInterface<RegistryCase> {
 protected:
  void ConfigureDevice(ferrowyn::wdf::DeviceConfig& device) override {
    // SetUp has already stored an hour under this name. Unless it is erased, the Absent case would
    // read 3600000 instead of falling back to 500.
    device.hardwareKey.erase(u"IdleTimeout");
    if (GetParam().value) device.hardwareKey[u"IdleTimeout"] = *GetParam().value;
  }
};

// Bring-up has already read the value and passed it to the idle settings. The direct call repeats
// the read to check its return value, and neither read may leave a key open.
TEST_P(IdleTimeoutValue, SetsTheTimeOutOfTheIdleSettings) {
  const RegistryCase& c = GetParam();
  EXPECT_EQ(device_->IdleTimeoutMs, c.expected);
  WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS idle;
  ASSERT_TRUE(ferrowyn::wdf::IdleSettingsAssigned(host_.Device(), &idle));
  EXPECT_EQ(idle.IdleTimeout, c.expected);
  EXPECT_EQ(device_->ReadIdleTimeout(), c.read);
  EXPECT_EQ(device_->IdleTimeoutMs, c.expected);
  EXPECT_EQ(ferrowyn::wdf::OpenRegistryKeys(), 0u);
}

// The data is little-endian: 40 E2 01 00 is 0x0001E240, or 123456. Size matters and type does not:
// 4 bytes of REG_BINARY are accepted, while 2 or 8 bytes give 500 and a false return. A stored 0
// is kept as a value.
INSTANTIATE_TEST_SUITE_P(
    Values, IdleTimeoutValue,
    ::testing::Values(
        RegistryCase{"Present", ferrowyn::wdf::RegistryValue{REG_DWORD, {0x40, 0xE2, 0x01, 0x00}}, 123456, true},
        RegistryCase{"Zero", ferrowyn::wdf::RegistryValue{REG_DWORD, {0, 0, 0, 0}}, 0, true},
        RegistryCase{"TypeNotExamined", ferrowyn::wdf::RegistryValue{REG_BINARY, {0x10, 0x27, 0, 0}}, 10000, true},
        RegistryCase{"Absent", std::nullopt, 500, false},
        RegistryCase{"TooShort", ferrowyn::wdf::RegistryValue{REG_BINARY, {0x10, 0x27}}, 500, false},
        RegistryCase{"TooLong", ferrowyn::wdf::RegistryValue{REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0}}, 500, false}),
    [](const auto& info) { return std::string(info.param.name); });

using RegistryKey = StatesOnBridge;

// Bring-up read the fixture's hour, so IdleTimeoutMs is 3600000 before this call. The expected 500
// shows that a failed read puts the default back rather than keeping the last value.
TEST_F(RegistryKey, KeyThatCannotBeOpenedLeavesTheDefault) {
  ferrowyn::faults::Arm("WdfDeviceOpenRegistryKey", {STATUS_INSUFFICIENT_RESOURCES});
  EXPECT_FALSE(device_->ReadIdleTimeout());
  EXPECT_EQ(device_->IdleTimeoutMs, 500u);
}

}  // namespace
}  // namespace states_test
