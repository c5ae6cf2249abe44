// The driver-on-bridge fixture and the client side of its requests.
#include "tests/firmware/DriverOnBridge.h"

#include <stdlib.h>

#include <algorithm>

#include "driver/entry/DeviceContext.h"
#include "driver/firmware/EmbeddedImage.h"
#include "driver/trace/DriverTrace.h"
#include "platform/io/DeviceIo.h"
#include "platform/trace/Trace.h"
#include "platform/win32/PathMap.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"

extern "C" NTSTATUS FxDriverEntryUm(PVOID loaderInterface, PVOID context, PDRIVER_OBJECT driverObject,
                                    PUNICODE_STRING registryPath);

namespace firmware_test {
namespace {

std::u16string HardwareId(const ferrowyn::sim::BridgeState& state, bool withRevision) {
  char text[64];
  if (withRevision)
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X&REV_%04X", state.vendorId, state.productId,
                  state.revision);
  else
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X", state.vendorId, state.productId);
  return std::u16string(text, text + std::strlen(text));
}

}  // namespace

Reply SendRequest(HANDLE device, ULONG ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength) {
  Reply reply;
  std::vector<std::uint8_t> in(input.begin(), input.end());
  reply.output.assign(outputLength, kUntouched);
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(overlapped.hEvent, nullptr);
  DWORD returned = 0;
  BOOL done = DeviceIoControl(device, ioControlCode, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                              reply.output.empty() ? nullptr : reply.output.data(),
                              static_cast<DWORD>(reply.output.size()), &returned, &overlapped);
  if (!done && GetLastError() == ERROR_IO_PENDING) done = GetOverlappedResult(device, &overlapped, &returned, TRUE);
  reply.error = done ? 0 : GetLastError();
  reply.status = static_cast<NTSTATUS>(overlapped.Internal);
  reply.information = overlapped.InternalHigh;
  CloseHandle(overlapped.hEvent);
  return reply;
}

ferrowyn::tools::ImageRecipe BridgeImageRecipe(const ferrowyn::sim::BridgeState& state) {
  ferrowyn::tools::ImageRecipe recipe;
  recipe.chipId = state.chipId;
  recipe.vendorId = state.vendorId;
  recipe.productId = state.productId;
  for (std::size_t i = 0; i < 4; ++i) recipe.version[i] = static_cast<std::uint8_t>(state.firmwareVersion >> (8 * i));
  return recipe;
}

ImageResource::ImageResource(std::vector<std::uint8_t> image)
    : module_(u"FerrowynDriver.dll",
              {ferrowyn::win32::Resource{ferrowyn::win32::ResourceType(ferrowyn::driver::kFirmwareResourceType),
                                         ferrowyn::driver::kFirmwareResourceId, std::move(image)}}) {}

void DriverOnBridge::SetUp() {
  previousRoot_ = ferrowyn::win32::FileRoot();
  std::string pattern = (std::filesystem::temp_directory_path() / "ferrowyn-firmware-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  ferrowyn::win32::SetFileRoot(root_);

  ferrowyn::sim::BridgeConfig config;
  Configure(config);
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(config);
  ferrowyn::wdf::DeviceConfig device;
  device.usb = Plug(bridge_);
  device.hardwareIds = {HardwareId(config.state, true), HardwareId(config.state, false)};
  host_.UseEntry(FxDriverEntryUm);
  ASSERT_TRUE(host_.Start(device)) << host_.Error();
  ferrowyn::trace::EnableProvider(ferrowyn::driver::trace::kControlGuid, TRACE_LEVEL_VERBOSE, 0xFFFFFFFF);
  client_ = ferrowyn::io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  ASSERT_NE(client_, INVALID_HANDLE_VALUE);
  device_ = GetDeviceContext(host_.DeviceObject());
  ASSERT_NE(device_, nullptr);
  ASSERT_NE(device_->Link, nullptr);
  ASSERT_NE(device_->Channel, nullptr);
  if (holdD0_) {
    ASSERT_EQ(WdfDeviceStopIdle(host_.DeviceObject(), TRUE), STATUS_SUCCESS);
    heldD0_ = true;
  }
  bringUpCommands_ = bridge_->CommandSequence();
  bridge_->ClearLog();
  ferrowyn::trace::ClearCaptured();
}

void DriverOnBridge::TearDown() {
  if (heldD0_) WdfDeviceResumeIdle(host_.DeviceObject());
  heldD0_ = false;
  if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
  client_ = INVALID_HANDLE_VALUE;
  host_.Shutdown();
  device_ = nullptr;
  EXPECT_TRUE(ferrowyn::win32::WaitForRunningThreads(30000));
  if (bridge_) EXPECT_TRUE(bridge_->Violations().empty()) << ferrowyn::sim::FormatViolations(bridge_->Violations());
  ferrowyn::win32::SetFileRoot(previousRoot_);
  std::error_code ignored;
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(root_, ignored);
}

std::size_t DriverOnBridge::CountOf(const std::string& command) const {
  const std::vector<std::string> commands = Commands();
  return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

std::filesystem::path DriverOnBridge::Mapped(const std::string& windowsPath) const {
  return ferrowyn::win32::MapPath(windowsPath);
}

}  // namespace firmware_test
