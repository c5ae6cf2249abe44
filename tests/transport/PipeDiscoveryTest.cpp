// Building the transport objects: pipe discovery over the shapes interface 0 can take, the
// device link with its session and protocol class, the device channel, and what is left
// behind after a failure.
#include <gtest/gtest.h>

#include "driver/transport/CDevChannel.h"
#include "driver/transport/CDevLink.h"
#include "platform/base/Faults.h"
#include "platform/trace/Trace.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemConfig.h"
#include "tests/transport/ScriptedBackend.h"
#include "tests/transport/TestDevice.h"

namespace transport_test {
namespace {

// Builds the transport objects over a scripted backend and checks the status each call returns,
// the fields it fills and the transfers it causes. The parameterised test makes one device per row
// and calls DiscoverPipes directly. The fixture tests call Bring first, queue whatever the device
// should answer, and then create the link or the channel; the answers have to be queued before the
// create call, because the backend hands them out while that call runs. TearDown then releases the
// link and the channel while the device still exists.
constexpr int kNone = -1;

struct DiscoveryCase {
  const char* name;
  std::vector<PipeDescriptor> pipes;
  // These are positions in `pipes`, not endpoint addresses: in the Bridge row bulkIn is 1 because
  // 0x82 is the second entry of the list.
  int bulkIn, bulkOut, interrupt83, interrupt84;  // expected pipe index, kNone when empty
};

class DiscoverPipesTest : public ::testing::TestWithParam<DiscoveryCase> {};

// Turns an expected position into the framework's own handle, so the test compares handles. kNone
// has to be handled before the cast, since -1 as a UCHAR would ask for pipe 255.
WDFUSBPIPE PipeAt(WDFUSBINTERFACE usbInterface, int index) {
  return index == kNone ? nullptr : WdfUsbInterfaceGetConfiguredPipe(usbInterface, static_cast<UCHAR>(index), nullptr);
}

TEST_P(DiscoverPipesTest, StoresThePipesOfInterfaceZero) {
  const DiscoveryCase& row = GetParam();
  DeviceDescriptor descriptor = BridgeDescriptor();
  descriptor.pipes = row.pipes;
  TestDevice device(std::make_shared<ScriptedBackend>(descriptor));
  ASSERT_EQ(device.Status(), STATUS_SUCCESS);

  CUsbPipes pipes;
  // DiscoverPipes receives nothing but the CUsbPipes object, so the USB target must be stored in
  // it before the call.
  pipes.UsbDevice = device.Usb();
  ASSERT_EQ(DiscoverPipes(&pipes), STATUS_SUCCESS);
  ASSERT_NE(pipes.UsbInterface, nullptr);
  EXPECT_EQ(pipes.BulkInPipe, PipeAt(pipes.UsbInterface, row.bulkIn));
  EXPECT_EQ(pipes.BulkOutPipe, PipeAt(pipes.UsbInterface, row.bulkOut));
  EXPECT_EQ(pipes.InterruptInPipe83, PipeAt(pipes.UsbInterface, row.interrupt83));
  EXPECT_EQ(pipes.InterruptInPipe84, PipeAt(pipes.UsbInterface, row.interrupt84));
  // The loop does not skip pipes the row expects to be ignored, so the size check has to be off
  // for those records as well. The int conversion makes the endpoint print as a number instead of
  // a character.
  for (const ferrowyn::wdf::UsbPipeRecord& record : ferrowyn::wdf::UsbPipeRecords(device.Device()))
    EXPECT_TRUE(record.noMaximumPacketSizeCheck) << "endpoint " << int{record.endpointAddress};
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores. In the row with two bulk IN pipes, 0x86 is at 0 and 0x82 at 2, and 2 is
// expected. In the isochronous row 0x81 is an IN endpoint but not a bulk one, so bulkIn stays
// kNone.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DiscoverPipesTest,
    ::testing::Values(
        DiscoveryCase{"Bridge", BridgeDescriptor().pipes, 1, 0, 2, 3},
        DiscoveryCase{
            "NoInterruptPipes", {{0x01, PipeType::Bulk, 512}, {0x82, PipeType::Bulk, 512}}, 1, 0, kNone, kNone},
        DiscoveryCase{"TwoBulkInTheLaterWins",
                      {{0x86, PipeType::Bulk, 512}, {0x01, PipeType::Bulk, 512}, {0x82, PipeType::Bulk, 512}},
                      2,
                      1,
                      kNone,
                      kNone},
        DiscoveryCase{"OtherInterruptAndIsochronousIgnored",
                      {{0x85, PipeType::Interrupt, 64},
                       {0x83, PipeType::Interrupt, 64},
                       {0x81, PipeType::Isochronous, 1024},
                       {0x02, PipeType::Bulk, 512}},
                      kNone,
                      3,
                      1,
                      kNone},
        DiscoveryCase{"NoPipes", {}, kNone, kNone, kNone, kNone}),
    [](const auto& info) { return std::string(info.param.name); });

class TransportObjectsTest : public ::testing::Test {
 protected:
  // Returns void because ASSERT_EQ can only be used in a function without a result. The fixture
  // keeps its own reference to the backend so that a test can queue answers and read the log after
  // the device has taken it.
  void Bring(DeviceDescriptor descriptor = BridgeDescriptor()) {
    backend_ = std::make_shared<ScriptedBackend>(std::move(descriptor));
    device_ = std::make_unique<TestDevice>(backend_);
    ASSERT_EQ(device_->Status(), STATUS_SUCCESS);
  }
  // Runs before the members are destroyed, so device_ is still alive here. The link is destroyed
  // even when a test never made one or has already destroyed it. DestroyDevChannel does not free
  // the channel object itself, hence the separate delete.
  void TearDown() override {
    DestroyDevLink(&link_);
    if (channel_ != nullptr) {
      DestroyDevChannel(channel_);
      delete channel_;
    }
  }

  ferrowyn::faults::Scope faults_;
  std::shared_ptr<ScriptedBackend> backend_;
  std::unique_ptr<TestDevice> device_;
  CDevLink link_;
  // Stays null until CreateDevChannel sets it, which it does even when it fails, so a non-null
  // pointer does not mean a usable channel.
  CDevChannel* channel_ = nullptr;
};

TEST_F(TransportObjectsTest, LinkReadsCapabilityAndMakesPlainProtocol) {
  Bring();
  // 0x1C has bit 0 clear, and HostBound is expected to be 0; the next test sets only that bit and
  // expects 1. The other bytes all differ, so a block copied in the wrong order would show.
  backend_->QueueControl({STATUS_SUCCESS, {0x1C, 1, 2, 3, 4, 5, 6, 7}});
  ASSERT_EQ(CreateDevLink(&link_, device_->Device(), device_->Usb()), STATUS_SUCCESS);

  ASSERT_TRUE(link_.Pipes && link_.Session);
  const CDevSession& session = *link_.Session;
  EXPECT_EQ(session.Device, device_->Device());
  EXPECT_EQ(session.Pipes, link_.Pipes.get());
  EXPECT_EQ(session.HostBound, 0u);
  EXPECT_EQ(session.CapabilityBlock, (DeviceInfoBlock{0x1C, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(session.SecureSessionFlag, 0u);
  EXPECT_EQ(session.HostPublicKey, decltype(session.HostPublicKey){});
  EXPECT_EQ(session.HostRandom, decltype(session.HostRandom){});
  ASSERT_TRUE(session.Protocol);
  EXPECT_EQ(dynamic_cast<CHostBoundProtocol*>(session.Protocol.get()), nullptr);
  EXPECT_EQ(session.Protocol->Pipes, link_.Pipes.get());
  EXPECT_EQ(session.Protocol->TemplateCapacity, 10);
  EXPECT_EQ(session.Protocol->HostId, decltype(session.Protocol->HostId){});
  EXPECT_EQ(session.Protocol->HostSlot, 0xFF);

  // The only transfer: block 13 on the default pipe, with the 5-second time-out.
  const std::vector<Logged> log = backend_->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, Kind::Control);
  EXPECT_EQ(log[0].setup.requestType, 0xC0);
  EXPECT_EQ(log[0].setup.request, 7);
  EXPECT_EQ(log[0].setup.value, 13);
  EXPECT_EQ(log[0].setup.index, 0);
  EXPECT_EQ(log[0].setup.length, 8);
  EXPECT_EQ(log[0].timeoutMs, 5000u);
  EXPECT_TRUE(Traced("high speed: FALSE"));
}

TEST_F(TransportObjectsTest, HostBindingBitSelectsHostBoundClass) {
  Bring();
  backend_->QueueControl({STATUS_SUCCESS, {0x01, 0, 0, 0, 0, 0, 0, 0}});
  // The host-bound class's Init reads this host's id and the template table (all free).
  const ferrowyn::win32::smbios::Structure structures[] = {
      ferrowyn::win32::smbios::SystemInformation({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
      ferrowyn::win32::smbios::EndOfTable()};
  // The table is process-wide configuration and has to be in place before CreateDevLink, which
  // reads the host id while it initialises the protocol object.
  ferrowyn::win32::SetSmbiosTable(ferrowyn::win32::smbios::BuildRawTable(2, 8, structures));
  // Both answers go into the same read queue, so the table data must be queued ahead of its status
  // block.
  backend_->QueueReadBytes(Bytes(520, 0));
  backend_->QueueStatus(0);
  const NTSTATUS status = CreateDevLink(&link_, device_->Device(), device_->Usb());
  // Resets the configuration before the status is asserted: a failing ASSERT_EQ leaves the test at
  // once, and the table would remain for later tests.
  ferrowyn::win32::ResetSystemConfig();
  ASSERT_EQ(status, STATUS_SUCCESS);
  EXPECT_EQ(link_.Session->HostBound, 1u);
  EXPECT_NE(dynamic_cast<CHostBoundProtocol*>(link_.Session->Protocol.get()), nullptr);
}

TEST_F(TransportObjectsTest, UnreadableCapabilityGivesPlainProtocol) {
  Bring();
  // The failed transfer still delivers bytes: none of them may count as the device's answer.
  backend_->QueueControl({STATUS_IO_TIMEOUT, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
  ASSERT_EQ(CreateDevLink(&link_, device_->Device(), device_->Usb()), STATUS_SUCCESS);
  // The first byte delivered was 0x01, which selects the host-bound class when the transfer
  // succeeds. HostBound 0 and an all-zero block show that the status was checked before the data
  // was used.
  EXPECT_EQ(link_.Session->HostBound, 0u);
  EXPECT_EQ(link_.Session->CapabilityBlock, DeviceInfoBlock{});
  EXPECT_EQ(dynamic_cast<CHostBoundProtocol*>(link_.Session->Protocol.get()), nullptr);
}

TEST_F(TransportObjectsTest, TraitsAreStoredAndTracedInOrder) {
  DeviceDescriptor descriptor = BridgeDescriptor();
  descriptor.traits = WDF_USB_DEVICE_TRAIT_AT_HIGH_SPEED | WDF_USB_DEVICE_TRAIT_REMOTE_WAKE_CAPABLE;
  Bring(descriptor);
  // No control answer is queued, so the capability read succeeds with zero bytes, and creating the
  // link must still succeed.
  ASSERT_EQ(CreateDevLink(&link_, device_->Device(), device_->Usb()), STATUS_SUCCESS);
  EXPECT_EQ(link_.Pipes->UsbTraits, descriptor.traits);
  std::vector<std::string> lines;
  // Keeps only the trace lines that report a yes or no value, so other lines do not affect the
  // count or the order. A new trace line with such an ending during creation would break the count
  // of three.
  for (const auto& record : ferrowyn::trace::Captured())
    if (record.text.find(": TRUE") != std::string::npos || record.text.find(": FALSE") != std::string::npos)
      lines.push_back(record.text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("high speed: TRUE"), std::string::npos);
  EXPECT_NE(lines[1].find("self powered: FALSE"), std::string::npos);
  EXPECT_NE(lines[2].find("remote wake: TRUE"), std::string::npos);
}

TEST_F(TransportObjectsTest, FailedLinkLeavesBothFieldsEmpty) {
  Bring();
  // The armed status must come back unchanged from CreateDevLink, and the link must not keep a
  // partly built object.
  ferrowyn::faults::Arm("WdfUsbTargetDeviceRetrieveInformation", {STATUS_INSUFFICIENT_RESOURCES});
  EXPECT_EQ(CreateDevLink(&link_, device_->Device(), device_->Usb()), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_FALSE(link_.Pipes);
  EXPECT_FALSE(link_.Session);
  EXPECT_TRUE(backend_->Log().empty()) << "no capability read after a failed step";
}

TEST_F(TransportObjectsTest, NoInterfaceZeroFailsLinkAndChannel) {
  DeviceDescriptor descriptor = BridgeDescriptor();
  descriptor.hasInterface0 = false;
  Bring(descriptor);
  CUsbPipes pipes;
  pipes.UsbDevice = device_->Usb();
  EXPECT_EQ(DiscoverPipes(&pipes), STATUS_INVALID_HANDLE);
  EXPECT_EQ(pipes.UsbInterface, nullptr);

  EXPECT_EQ(CreateDevLink(&link_, device_->Device(), device_->Usb()), STATUS_INVALID_HANDLE);
  EXPECT_FALSE(link_.Pipes);
  EXPECT_FALSE(link_.Session);

  // The channel differs from the link on failure: the object is still handed over, with UsbDevice
  // set and Pipes empty, and TearDown has to delete it.
  EXPECT_EQ(CreateDevChannel(device_->Usb(), &channel_), STATUS_INVALID_HANDLE);
  ASSERT_NE(channel_, nullptr) << "the channel stays with the caller";
  EXPECT_FALSE(channel_->Pipes);
  EXPECT_EQ(channel_->UsbDevice, device_->Usb());
  EXPECT_TRUE(backend_->Log().empty());
}

TEST_F(TransportObjectsTest, LinkAndChannelShareThePipesAndTheGate) {
  Bring();
  ASSERT_EQ(CreateDevLink(&link_, device_->Device(), device_->Usb()), STATUS_SUCCESS);
  ASSERT_EQ(CreateDevChannel(device_->Usb(), &channel_), STATUS_SUCCESS);
  const CUsbPipes& a = *link_.Pipes;
  const CUsbPipes& b = *channel_->Pipes;
  EXPECT_EQ(a.BulkInPipe, b.BulkInPipe);
  EXPECT_EQ(a.BulkOutPipe, b.BulkOutPipe);
  EXPECT_EQ(a.InterruptInPipe83, b.InterruptInPipe83);
  EXPECT_EQ(a.InterruptInPipe84, b.InterruptInPipe84);
  // Checked before the comparison because two null gates would also compare equal.
  EXPECT_NE(a.Gate, nullptr);
  EXPECT_EQ(a.Gate, b.Gate);
  EXPECT_EQ(b.UsbTraits, 0u) << "the channel does not read the traits";
}

TEST_F(TransportObjectsTest, DestroyTwiceDoesNothing) {
  Bring();
  ASSERT_EQ(CreateDevLink(&link_, device_->Device(), device_->Usb()), STATUS_SUCCESS);
  ASSERT_EQ(CreateDevChannel(device_->Usb(), &channel_), STATUS_SUCCESS);
  DestroyDevLink(&link_);
  DestroyDevLink(&link_);
  EXPECT_FALSE(link_.Pipes);
  EXPECT_FALSE(link_.Session);
  // channel_ stays non-null after this call, so TearDown destroys the same channel a second time
  // before deleting it.
  DestroyDevChannel(channel_);
  EXPECT_FALSE(channel_->Pipes);
}

}  // namespace
}  // namespace transport_test
