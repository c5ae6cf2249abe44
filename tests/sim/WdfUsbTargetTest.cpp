// The USB target stand-in on the simulated bridge: interface 0 and its pipes as the bridge
// presents them, transfers that reach the bridge with their bytes and time-outs, pipe
// settings and resets recorded, and objects that die with their device.
#include <gtest/gtest.h>

#include "platform/base/Faults.h"
#include "platform/wdf/WdfUsb.h"
#include "sim/Bridge.h"

namespace ferrowyn::sim {
namespace {

// Calls the framework's USB target functions on a simulated bridge and checks both ends: what the
// caller gets back and what the bridge logged. Create builds a bridge of the wanted shape and
// attaches it to the device handle; the tests then fetch pipes by index from interface 0 and send
// transfers through them. TearDown releases the target after every test, also after those that
// released it themselves or never got one, so a release with nothing left to free has to be
// harmless.
class UsbTarget : public ::testing::Test {
 protected:
  // The default shape has interface 0 with four pipes. A test that calls this twice releases the
  // first target before the second call, since both use the same device handle.
  void Create(UsbShape shape = {}) {
    bridge_ = std::make_shared<Bridge>(BridgeConfig{.usb = std::move(shape)});
    ASSERT_EQ(wdf::CreateUsbTargetOn(device_, bridge_, &usb_), STATUS_SUCCESS);
  }
  void TearDown() override { wdf::ReleaseUsbTarget(device_); }

  // Looks the pipe up afresh on each call and gives null for an index past the last pipe. The
  // information goes through an initialised local structure, so callers may pass one they have not
  // set up.
  WDFUSBPIPE Pipe(UCHAR index, WDF_USB_PIPE_INFORMATION* info = nullptr) {
    WDF_USB_PIPE_INFORMATION local;
    WDF_USB_PIPE_INFORMATION_INIT(&local);
    WDFUSBPIPE pipe = WdfUsbInterfaceGetConfiguredPipe(WdfUsbTargetDeviceGetInterface(usb_, 0), index, &local);
    if (info != nullptr) *info = local;
    return pipe;
  }

  int deviceObject_ = 0;  // stands for the framework device
  // Only the address of deviceObject_ serves as the handle; its value is not used.
  WDFDEVICE device_ = reinterpret_cast<WDFDEVICE>(&deviceObject_);
  std::shared_ptr<Bridge> bridge_;
  WDFUSBDEVICE usb_ = nullptr;
  faults::Scope faults_;
};

TEST_F(UsbTarget, InterfaceZeroPresentsTheBridgePipes) {
  Create();
  WDFUSBINTERFACE interface0 = WdfUsbTargetDeviceGetInterface(usb_, 0);
  ASSERT_NE(interface0, nullptr);
  EXPECT_EQ(WdfUsbTargetDeviceGetInterface(usb_, 1), nullptr);
  ASSERT_EQ(WdfUsbInterfaceGetNumConfiguredPipes(interface0), 4);
  // The rows follow the pipe index. Bit 0x80 of an endpoint address marks the direction towards
  // the host, so 0x82 is an in pipe and 0x01 an out pipe.
  const struct {
    UCHAR address;
    WDF_USB_PIPE_TYPE type;
    ULONG packet;
    bool in;
  } expected[] = {{0x01, WdfUsbPipeTypeBulk, 512, false},
                  {0x82, WdfUsbPipeTypeBulk, 512, true},
                  {0x83, WdfUsbPipeTypeInterrupt, 64, true},
                  {0x84, WdfUsbPipeTypeInterrupt, 64, true}};
  for (UCHAR i = 0; i < 4; ++i) {
    WDF_USB_PIPE_INFORMATION info;
    WDFUSBPIPE pipe = Pipe(i, &info);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(info.EndpointAddress, expected[i].address);
    EXPECT_EQ(info.PipeType, expected[i].type);
    EXPECT_EQ(info.MaximumPacketSize, expected[i].packet);
    EXPECT_EQ(WdfUsbTargetPipeIsInEndpoint(pipe), expected[i].in ? TRUE : FALSE);
    EXPECT_EQ(WdfUsbTargetPipeIsOutEndpoint(pipe), expected[i].in ? FALSE : TRUE);
  }
  EXPECT_EQ(Pipe(4), nullptr);
}

TEST_F(UsbTarget, PipeListAsConfiguredAndNoInterfaceZero) {
  UsbShape duplicate;
  // Added to the four default pipes, which makes five: a second bulk in pipe is presented like the
  // others and not merged or dropped.
  duplicate.pipes.push_back({0x86, usb::PipeType::Bulk, 512});
  Create(duplicate);
  EXPECT_EQ(WdfUsbInterfaceGetNumConfiguredPipes(WdfUsbTargetDeviceGetInterface(usb_, 0)), 5);
  wdf::ReleaseUsbTarget(device_);

  UsbShape none;
  none.hasInterface0 = false;
  Create(none);
  EXPECT_EQ(WdfUsbTargetDeviceGetInterface(usb_, 0), nullptr);
}

TEST_F(UsbTarget, InformationNeedsItsSizeAndCarriesTheTraits) {
  Create();
  WDF_USB_DEVICE_INFORMATION info;
  WDF_USB_DEVICE_INFORMATION_INIT(&info);
  ASSERT_EQ(WdfUsbTargetDeviceRetrieveInformation(usb_, &info), STATUS_SUCCESS);
  EXPECT_EQ(info.Traits, WDF_USB_DEVICE_TRAIT_AT_HIGH_SPEED | WDF_USB_DEVICE_TRAIT_REMOTE_WAKE_CAPABLE);
  // The structure states its own size, and a size that does not match is refused before anything
  // is filled in for the caller to rely on.
  info.Size = 16;
  EXPECT_EQ(WdfUsbTargetDeviceRetrieveInformation(usb_, &info), STATUS_INFO_LENGTH_MISMATCH);
  faults::Arm("WdfUsbTargetDeviceRetrieveInformation", {static_cast<std::int64_t>(STATUS_UNSUCCESSFUL)});
  // Sets the right size again, so the failure that follows can only come from the armed fault and
  // not from the size check.
  WDF_USB_DEVICE_INFORMATION_INIT(&info);
  EXPECT_EQ(WdfUsbTargetDeviceRetrieveInformation(usb_, &info), STATUS_UNSUCCESSFUL);
}

TEST_F(UsbTarget, BulkTransfersReachTheBridgeWithBytesAndTimeout) {
  Create();
  WDFUSBPIPE out = Pipe(0);
  WDFUSBPIPE in = Pipe(1);
  WDF_REQUEST_SEND_OPTIONS options;
  WDF_REQUEST_SEND_OPTIONS_INIT(&options, WDF_REQUEST_SEND_OPTION_TIMEOUT);
  // Negative times are relative and count in units of 100 ns: 300000000 of them are 30 seconds,
  // which the bridge must see as 30000 ms.
  WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT(&options, -300000000);

  auto block = MakeCommandBlock(0x45, 0x0D, 0, 0, 0, 2);
  WDF_MEMORY_DESCRIPTOR descriptor;
  WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&descriptor, block.data(), static_cast<ULONG>(block.size()));
  // Starts at a wrong value, so the 12 checked below must have been written by the call.
  ULONG bytes = 99;
  ASSERT_EQ(WdfUsbTargetPipeWriteSynchronously(out, nullptr, &options, &descriptor, &bytes), STATUS_SUCCESS);
  EXPECT_EQ(bytes, 12u);

  // The descriptor covers only the first two of the four bytes. The 0xEE after them must survive,
  // which shows that the read stays within the given length.
  std::array<std::uint8_t, 4> data{0xEE, 0xEE, 0xEE, 0xEE};
  WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&descriptor, data.data(), 2);
  ASSERT_EQ(WdfUsbTargetPipeReadSynchronously(in, nullptr, &options, &descriptor, &bytes), STATUS_SUCCESS);
  EXPECT_EQ(bytes, 2u);
  EXPECT_EQ(data, (std::array<std::uint8_t, 4>{13, 10, 0xEE, 0xEE}));

  // The status read completes the exchange that the command block began. It is sent without
  // options, and the bridge must log it with kUsbNoTimeout.
  std::array<std::uint8_t, 5> status{};
  WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&descriptor, status.data(), 5);
  ASSERT_EQ(WdfUsbTargetPipeReadSynchronously(in, nullptr, nullptr, &descriptor, &bytes), STATUS_SUCCESS);

  const auto transfers = bridge_->Transfers();
  ASSERT_EQ(transfers.size(), 3u);
  EXPECT_EQ(transfers[0].data, std::vector<std::uint8_t>(block.begin(), block.end()));
  EXPECT_EQ(transfers[0].timeoutMs, 30000u);
  EXPECT_EQ(transfers[1].timeoutMs, 30000u);
  EXPECT_EQ(transfers[2].timeoutMs, wdf::kUsbNoTimeout);
  EXPECT_TRUE(bridge_->Violations().empty()) << FormatViolations(bridge_->Violations());

  // Reading from an out pipe and writing with an absolute time are both refused before they reach
  // the bridge, so its log still holds three transfers at the end.
  EXPECT_EQ(WdfUsbTargetPipeReadSynchronously(out, nullptr, nullptr, &descriptor, &bytes),
            STATUS_INVALID_DEVICE_REQUEST);
  WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT(&options, 1000);  // absolute times are not taken
  EXPECT_EQ(WdfUsbTargetPipeWriteSynchronously(out, nullptr, &options, &descriptor, &bytes), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(bridge_->Transfers().size(), 3u);
}

TEST_F(UsbTarget, ControlTransfersCarryTheSetupAndOptionalDataStage) {
  Create();
  WDF_REQUEST_SEND_OPTIONS options;
  WDF_REQUEST_SEND_OPTIONS_INIT(&options, WDF_REQUEST_SEND_OPTION_TIMEOUT);
  WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT(&options, WDF_REL_TIMEOUT_IN_MS(5000));
  WDF_USB_CONTROL_SETUP_PACKET setup{};
  // The fields are request type, request, value, index and length: block 8 is asked for, whose
  // bytes 6 and 7 hold the chip id, low byte first.
  setup.Packet = {0xC0, 7, 8, 0, 8};
  std::array<std::uint8_t, 8> block{};
  WDF_MEMORY_DESCRIPTOR descriptor;
  WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&descriptor, block.data(), 8);
  ULONG bytes = 0;
  ASSERT_EQ(WdfUsbTargetDeviceSendControlTransferSynchronously(usb_, nullptr, &options, &setup, &descriptor, &bytes),
            STATUS_SUCCESS);
  EXPECT_EQ(bytes, 8u);
  EXPECT_EQ(block[6], 0x2B);
  EXPECT_EQ(block[7], 0x1A);

  // Index 0x0EB0 with value 0 stands for address 0xEB000.
  setup.Packet = {0x40, 0x33, 0, 0x0EB0, 0};
  // A staged version has to be in place before the erase, as it is the state in which the bridge
  // expects one; the check for violations at the end depends on it.
  bridge_->UpdateState([](BridgeState& s) { s.stagedFirmwareVersion = s.firmwareVersion; });
  // With length 0 there is no data stage, so both the descriptor and the byte count may be null.
  ASSERT_EQ(WdfUsbTargetDeviceSendControlTransferSynchronously(usb_, nullptr, &options, &setup, nullptr, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(bridge_->Activity().erasedAddresses, std::vector<std::uint32_t>{0xEB000});
  const auto transfers = bridge_->Transfers();
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_EQ(transfers[0].timeoutMs, 5000u);
  EXPECT_EQ(transfers[1].setup.index, 0x0EB0);
  EXPECT_TRUE(bridge_->Violations().empty()) << FormatViolations(bridge_->Violations());
}

TEST_F(UsbTarget, PacketSizeSettingAndResetsAreRecordedPerPipe) {
  Create();
  WdfUsbTargetPipeSetNoMaximumPacketSizeCheck(Pipe(1));
  WdfUsbTargetPipeSetNoMaximumPacketSizeCheck(Pipe(3));
  ASSERT_EQ(WdfUsbTargetPipeResetSynchronously(Pipe(1), nullptr, nullptr), STATUS_SUCCESS);
  // The records are in pipe order. Each call of Pipe above fetched its handle anew, so the setting
  // and the reset count must belong to the pipe itself.
  const auto records = wdf::UsbPipeRecords(device_);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_FALSE(records[0].noMaximumPacketSizeCheck);
  EXPECT_TRUE(records[1].noMaximumPacketSizeCheck);
  EXPECT_TRUE(records[3].noMaximumPacketSizeCheck);
  EXPECT_EQ(records[1].resets, 1u);
  // A reset also reaches the bridge, logged as a transfer of its own kind with the endpoint
  // address of pipe 1.
  EXPECT_EQ(bridge_->Transfers().back().kind, TransferKind::Reset);
  EXPECT_EQ(bridge_->Transfers().back().endpoint, 0x82);
}

TEST_F(UsbTarget, ObjectsDieWithTheirDevice) {
  // Taken before Create, so the test compares differences and does not depend on objects that were
  // alive earlier.
  const std::size_t before = wdf::LiveUsbObjects();
  Create();
  EXPECT_EQ(wdf::LiveUsbObjects(), before + 6);  // device, interface, four pipes
  WDFUSBPIPE pipe = Pipe(0);
  wdf::ReleaseUsbTarget(device_);
  EXPECT_EQ(wdf::LiveUsbObjects(), before);
  WDF_USB_DEVICE_INFORMATION info;
  WDF_USB_DEVICE_INFORMATION_INIT(&info);
  // usb_ and pipe still hold their old values here. Calls with them must report an invalid handle
  // instead of using the released objects.
  EXPECT_EQ(WdfUsbTargetDeviceRetrieveInformation(usb_, &info), STATUS_INVALID_HANDLE);
  EXPECT_EQ(WdfUsbTargetPipeResetSynchronously(pipe, nullptr, nullptr), STATUS_INVALID_HANDLE);
  // Only the fixture still holds the bridge, so the release also gave up the target's share of it.
  EXPECT_EQ(bridge_.use_count(), 1);
}

// Without a backend the creation fails and the handle stays null. The second half arms a fault by
// the function's name, and WdfUsbTargetDeviceCreate must return exactly the armed status.
TEST_F(UsbTarget, NoBackendIsNotConnected) {
  EXPECT_EQ(wdf::CreateUsbTargetOn(device_, nullptr, &usb_), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(usb_, nullptr);
  faults::Arm("WdfUsbTargetDeviceCreate", {static_cast<std::int64_t>(STATUS_INSUFFICIENT_RESOURCES)});
  EXPECT_EQ(WdfUsbTargetDeviceCreate(device_, WDF_NO_OBJECT_ATTRIBUTES, &usb_), STATUS_INSUFFICIENT_RESOURCES);
}

}  // namespace
}  // namespace ferrowyn::sim
