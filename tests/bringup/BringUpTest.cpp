// A successful bring-up on the simulated bridge: every value it reads into the device
// object, as the device object holds it and as the client's control requests answer it,
// and the bytes it sent and read on the wire.
#include <algorithm>
#include <cstring>

#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "driver/device/CMocBioDev.h"
#include "platform/wdf/FrameworkControl.h"
#include "platform/win32/ConsoleCtrl.h"
#include "platform/win32/PowerNotify.h"
#include "platform/win32/SystemConfig.h"
#include "platform/winbio/WinBio.h"
#include "tests/bringup/BringUpFixture.h"

namespace bringup_test {
namespace {

using ferrowyn::sim::Phase;
using ferrowyn::sim::Transfer;
using ferrowyn::sim::TransferKind;
using Bytes = std::vector<std::uint8_t>;

template <std::size_t N>
Bytes ToBytes(const std::array<std::uint8_t, N>& array) {
  return Bytes(array.begin(), array.end());
}

// A bridge unlike the defaults in every value bring-up reads.
class ConfiguredBridge : public BringUp {
 protected:
  void SetUp() override {
    BringUp::SetUp();
    auto& s = config_.state;
    s.vendorId = 0x0A1B;
    s.productId = 0x2C3D;
    s.revision = 0x0456;
    s.chipId = 0x7788;
    s.firmwareVersion = 0x03010009;
    s.versionText = {'B', 'R', 'I', 'N', 'G', '-', 'U', 'P'};
    s.block12Head = {9, 8, 7, 6};
    s.modeBits = 0x05;
    s.featureBits = 0x11;  // host binding and hashed identity
    s.enrollSamples = 4;
    s.SetCapacity(7);
    ferrowyn::win32::SetOsVersion({.majorVersion = 10, .minorVersion = 0, .buildNumber = 26100, .platformId = 2});
  }
};

TEST_F(ConfiguredBridge, FillsTheDeviceObject) {
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  const CBioDev& d = *device_;
  EXPECT_EQ(d.UsbVid, 0x0A1B);
  EXPECT_EQ(d.UsbPid, 0x2C3D);
  EXPECT_EQ(d.UsbRev, 0x0456);
  ASSERT_EQ(d.HardwareIdList.Strings.size(), 2u);
  EXPECT_EQ(d.HardwareIdList.Strings[0], u"USB\\VID_0A1B&PID_2C3D&REV_0456");
  EXPECT_EQ(d.HardwareIdList.Length, (31u + 22u + 1u) * 2u);

  EXPECT_EQ(d.OsMajorVersion, 10u);
  EXPECT_EQ(d.OsMinorVersion, 0u);
  EXPECT_EQ(d.OsBuildNumber, 26100u);
  EXPECT_EQ(d.OsPlatformId, 2u);

  EXPECT_EQ(ToBytes(d.InfoBlock8), (Bytes{0, 0, 0, 0, 0, 0, 0x88, 0x77}));
  EXPECT_EQ(ToBytes(d.InfoBlock10), (Bytes{0x09, 0x00, 0x01, 0x03, 0, 0, 0, 0}));
  EXPECT_EQ(ToBytes(d.InfoBlock11), (Bytes{'B', 'R', 'I', 'N', 'G', '-', 'U', 'P'}));
  EXPECT_EQ(ToBytes(d.InfoBlock12), (Bytes{9, 8, 7, 6, 0x05, 4, 2, 0}));
  EXPECT_EQ(ToBytes(d.InfoBlock13), (Bytes{0x11, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(d.HostBinding, 1u);
  EXPECT_EQ(d.FeatureFlag2, 0u);
  EXPECT_EQ(d.DisplayModeCommands, 0u);
  EXPECT_EQ(d.HashedIdentity, 1u);
  EXPECT_EQ(d.TemplateCapacity, 7);
  EXPECT_EQ(d.UsbDevice != nullptr && d.Link != nullptr && d.Channel != nullptr, true);
  EXPECT_NE(d.DisplayNotifyHandle, nullptr);
  EXPECT_EQ(d.DisplayNotifySubscription.Context, device_);

  // The maker name: exactly its seven characters, then zeros to the end of the field.
  EXPECT_EQ(std::u16string_view(d.ManufacturerName, 7), kManufacturerName);
  EXPECT_TRUE(std::all_of(std::begin(d.ManufacturerName) + 7, std::end(d.ManufacturerName),
                          [](WCHAR c) { return c == 0; }));

  WDF_DEVICE_PNP_CAPABILITIES caps = {};
  ASSERT_TRUE(ferrowyn::wdf::PnpCapabilitiesAssigned(host_.Device(), &caps));
  EXPECT_EQ(caps.Size, 48u);
  EXPECT_EQ(caps.Removable, WdfFalse);
  EXPECT_EQ(caps.SurpriseRemovalOK, WdfTrue);
  for (WDF_TRI_STATE other : {caps.LockSupported, caps.EjectSupported, caps.DockDevice, caps.UniqueID,
                              caps.SilentInstall, caps.HardwareDisabled, caps.NoDisplayInUI})
    EXPECT_EQ(other, WdfUseDefault);
  EXPECT_EQ(caps.Address, 0xFFFFFFFFu);
  EXPECT_EQ(caps.UINumber, 0xFFFFFFFFu);
}

TEST_F(ConfiguredBridge, TheClientReadsTheDeviceValues) {
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  const Reply parameters = Send(IOCTL_MOC_GET_DEVICE_PARAMETERS, 8);
  ASSERT_EQ(parameters.status, STATUS_SUCCESS);
  EXPECT_EQ(parameters.output, (Bytes{5, 7, 1, 1, 0, 0, 0, 0}));

  const Reply hostId = Send(IOCTL_MOC_GET_HOST_ID, 16);
  ASSERT_EQ(hostId.status, STATUS_SUCCESS);
  EXPECT_EQ(hostId.output, ToBytes(kHostUuid));

  using A = WINBIO_SENSOR_ATTRIBUTES;
  const Reply attributes = Send(IOCTL_BIOMETRIC_GET_ATTRIBUTES, sizeof(A));
  ASSERT_EQ(attributes.status, STATUS_SUCCESS);
  const std::span<const std::uint8_t> a = attributes.output;
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(ferrowyn::le::Load16(a, offsetof(A, ManufacturerName) + 2 * i), i < 7 ? kManufacturerName[i] : 0);
  EXPECT_EQ(ferrowyn::le::Load32(a, offsetof(A, FirmwareVersion) + offsetof(WINBIO_VERSION, MajorVersion)), 3u);
  EXPECT_EQ(ferrowyn::le::Load32(a, offsetof(A, FirmwareVersion) + offsetof(WINBIO_VERSION, MinorVersion)), 1u);

  using V = ferrowyn::moc::VersionInfo;
  const Reply version = Send(IOCTL_MOC_GET_VERSION_INFO, 32);
  ASSERT_EQ(version.status, STATUS_SUCCESS);
  const Bytes& v = version.output;
  EXPECT_EQ(Bytes(v.begin() + offsetof(V, InfoBlock10), v.begin() + offsetof(V, InfoBlock10) + 8),
            (Bytes{0x09, 0x00, 0x01, 0x03, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(v.begin() + offsetof(V, InfoBlock12), v.begin() + offsetof(V, InfoBlock12) + 8),
            (Bytes{9, 8, 7, 6, 0x05, 4, 2, 0}));
  EXPECT_EQ(Bytes(v.begin() + offsetof(V, InfoBlock11), v.begin() + offsetof(V, InfoBlock11) + 8),
            (Bytes{'B', 'R', 'I', 'N', 'G', '-', 'U', 'P'}));
}

// The bytes on the wire, in order: the capability block through the link, the five
// blocks through the channel, then the start-up command and the device information.
TEST_F(BringUp, SendsAndReadsTheseBytes) {
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  const std::vector<Transfer> transfers = Transfers();
  ASSERT_GE(transfers.size(), 11u);
  const std::uint16_t blocks[] = {13, 8, 10, 11, 12, 13};
  for (std::size_t i = 0; i < 6; ++i) {
    const Transfer& t = transfers[i];
    ASSERT_EQ(t.kind, TransferKind::Control) << i;
    EXPECT_EQ(t.setup.requestType, 0xC0);
    EXPECT_EQ(t.setup.request, 7);
    EXPECT_EQ(t.setup.value, blocks[i]);
    EXPECT_EQ(t.setup.index, 0);
    EXPECT_EQ(t.setup.length, 8);
    EXPECT_EQ(t.data.size(), 8u);
  }
  EXPECT_EQ(transfers[2].data, (Bytes{0x07, 0x00, 0x04, 0x02, 0, 0, 0, 0}));  // firmware 2.4.0.7

  const auto expect = [&](std::size_t i, TransferKind kind, Phase phase, const Bytes& data) {
    ASSERT_LT(i, transfers.size());
    EXPECT_EQ(transfers[i].kind, kind) << i;
    EXPECT_EQ(transfers[i].phase, phase) << i;
    EXPECT_EQ(transfers[i].data, data) << i;
  };
  expect(6, TransferKind::BulkOut, Phase::Block, Bytes{0x05, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  expect(7, TransferKind::BulkIn, Phase::Status, Bytes{0, 0, 0, 0, 0});
  expect(8, TransferKind::BulkOut, Phase::Block, Bytes{0x45, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0});
  expect(9, TransferKind::BulkIn, Phase::DataIn, Bytes{13, 10});
  expect(10, TransferKind::BulkIn, Phase::Status, Bytes{0, 0, 0, 0, 0});

  EXPECT_EQ(Send(IOCTL_MOC_GET_DEVICE_PARAMETERS, 8).output, (Bytes{13, 10, 0, 0, 0, 0, 0, 0}));
  // Without host binding the host id is never read and stays all zero.
  EXPECT_EQ(Send(IOCTL_MOC_GET_HOST_ID, 16).output, Bytes(16, 0));
}

TEST_F(BringUp, ReadsNoSmbiosTableWithoutHostBinding) {
  ferrowyn::faults::Arm("GetSystemFirmwareTable", {ERROR_NOT_FOUND, 0, 0});
  const std::uint64_t uses = ferrowyn::faults::Uses("GetSystemFirmwareTable");
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  EXPECT_EQ(ferrowyn::faults::Uses("GetSystemFirmwareTable"), uses);
  EXPECT_EQ(Send(IOCTL_MOC_GET_HOST_ID, 16).output, Bytes(16, 0));
}

// The registrations live from bring-up to release: the display state reaches the device
// object, the console handler answers; after the removal neither is called again.
TEST_F(BringUp, RegistersForDisplayAndConsoleUntilRelease) {
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  EXPECT_EQ(ferrowyn::win32::PowerNotificationCount(), 1u);
  EXPECT_EQ(ferrowyn::win32::ConsoleCtrlHandlerCount(), 1u);
  EXPECT_EQ(ferrowyn::win32::RaiseDisplayState(2), 1u);
  EXPECT_EQ(device_->DisplayState, 2);
  EXPECT_EQ(ferrowyn::win32::RaiseConsoleCtrl(CTRL_SHUTDOWN_EVENT).handledBy, &CBioDev::ConsoleCtrlHandler);
  Remove();
  EXPECT_EQ(ferrowyn::win32::RaiseDisplayState(1), 0u);
  EXPECT_EQ(ferrowyn::win32::RaiseConsoleCtrl(CTRL_SHUTDOWN_EVENT).handlersCalled, 0u);
}

struct FeatureCase {
  const char* name;
  std::uint8_t bits;
  ULONG hostBinding, flag2, displayMode, hashed;
};

void PrintTo(const FeatureCase& c, std::ostream* os) { *os << c.name; }

class FeatureBits : public BringUp, public ::testing::WithParamInterface<FeatureCase> {};

// Bits 0, 2, 3 and 4 of block 13 byte 0 set the four flags; no other bit is read.
TEST_P(FeatureBits, SetTheirFlags) {
  const FeatureCase& c = GetParam();
  config_.state.featureBits = c.bits;
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  EXPECT_EQ(device_->HostBinding, c.hostBinding);
  EXPECT_EQ(device_->FeatureFlag2, c.flag2);
  EXPECT_EQ(device_->DisplayModeCommands, c.displayMode);
  EXPECT_EQ(device_->HashedIdentity, c.hashed);
  const Bytes parameters = Send(IOCTL_MOC_GET_DEVICE_PARAMETERS, 8).output;
  EXPECT_EQ(parameters[2], c.hostBinding);
  EXPECT_EQ(parameters[3], c.hashed);
  EXPECT_EQ(Send(IOCTL_MOC_GET_HOST_ID, 16).output, c.hostBinding ? ToBytes(kHostUuid) : Bytes(16, 0));
}

INSTANTIATE_TEST_SUITE_P(Bits, FeatureBits,
                         ::testing::Values(FeatureCase{"All", 0x1D, 1, 1, 1, 1}, FeatureCase{"Bit1Only", 0x02, 0, 0, 0, 0},
                                           FeatureCase{"None", 0x00, 0, 0, 0, 0},
                                           FeatureCase{"UnreadBits", 0xE2, 0, 0, 0, 0},
                                           FeatureCase{"HostBinding", 0x01, 1, 0, 0, 0},
                                           FeatureCase{"DisplayMode", 0x08, 0, 0, 1, 0},
                                           FeatureCase{"Hashed", 0x10, 0, 0, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The last step applies the idle settings with the time-out of the registry value.
TEST_F(BringUp, EndsWithTheIdleSettings) {
  hardwareKey_[u"IdleTimeout"] = {REG_DWORD, {0xDC, 0x05, 0, 0}};  // 1500 ms
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  EXPECT_EQ(device_->IdleTimeoutMs, 1500u);
  WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS idle = {};
  ASSERT_TRUE(ferrowyn::wdf::IdleSettingsAssigned(host_.Device(), &idle));
  EXPECT_EQ(idle.IdleTimeout, 1500u);
}

// A firmware update at start ends with the post-update command: the device restarts into
// its new firmware, so no idle settings are applied and FirmwareUpdated is clear again.
TEST_F(BringUp, AnUpdateAtStartEndsWithThePostUpdateCommand) {
  config_.state.firmwareVersion = 0x02030007;  // older than the image the driver carries
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  const std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "06/06");
  EXPECT_EQ(device_->FirmwareUpdated, 0u);
  WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS idle = {};
  EXPECT_FALSE(ferrowyn::wdf::IdleSettingsAssigned(host_.Device(), &idle));
}

// Byte 0 of the device information is the sample count plus one: 2 (one sample per
// enrolment) is the least that starts.
TEST_F(BringUp, StartsWithOneSamplePerEnrolment) {
  config_.state.enrollSamples = 1;
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  EXPECT_EQ(Send(IOCTL_MOC_GET_DEVICE_PARAMETERS, 8).output, (Bytes{2, 10, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace bringup_test
