// The driver test fixture and the client side of its requests.
#include "tests/driver/HostedDriver.h"

#include <algorithm>
#include <cstdio>

#include "common/MocIoctl.h"
#include "driver/trace/DriverTrace.h"
#include "platform/base/Utf16.h"
#include "platform/io/DeviceIo.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"

namespace ferrowyn::testing {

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

ferrowyn::wdf::DeviceConfig PluggedDevice(std::shared_ptr<ferrowyn::sim::Bridge> bridge) {
  if (!bridge) bridge = std::make_shared<ferrowyn::sim::Bridge>();
  const ferrowyn::sim::BridgeState state = bridge->State();
  char full[64];
  char plain[64];
  std::snprintf(full, sizeof full, "USB\\VID_%04X&PID_%04X&REV_%04X", state.vendorId, state.productId, state.revision);
  std::snprintf(plain, sizeof plain, "USB\\VID_%04X&PID_%04X", state.vendorId, state.productId);
  ferrowyn::wdf::DeviceConfig config;
  config.hardwareIds = {ferrowyn::text::FromUtf8(full), ferrowyn::text::FromUtf8(plain)};
  config.usb = std::move(bridge);
  return config;
}

void PutBridgeBlocks(std::vector<std::uint8_t>& versionInfo) {
  const ferrowyn::sim::Bridge bridge;
  const std::pair<std::uint8_t, std::size_t> blocks[] = {{10, offsetof(moc::VersionInfo, InfoBlock10)},
                                                         {12, offsetof(moc::VersionInfo, InfoBlock12)},
                                                         {11, offsetof(moc::VersionInfo, InfoBlock11)}};
  for (const auto& [id, offset] : blocks) {
    std::array<std::uint8_t, 8> block{};
    ASSERT_TRUE(bridge.InfoBlock(id, block));
    ASSERT_GE(versionInfo.size(), offset + block.size());
    std::copy(block.begin(), block.end(), versionInfo.begin() + static_cast<std::ptrdiff_t>(offset));
  }
}

std::vector<ferrowyn::trace::Record> DriverTraceRecords() {
  std::vector<ferrowyn::trace::Record> records;
  for (auto& record : ferrowyn::trace::Captured())
    if (record.controlGuid == ferrowyn::driver::trace::kControlGuid) records.push_back(std::move(record));
  return records;
}

bool AnyDriverTraceContains(const std::string& text) {
  for (const auto& record : DriverTraceRecords())
    if (record.text.find(text) != std::string::npos) return true;
  return false;
}

void HostedDriver::SetUp() { BringUp(); }

void HostedDriver::TearDown() { ShutDown(); }

void HostedDriver::BringUp() {
  ASSERT_TRUE(host_.Start(config_, FERROWYN_LIBRARY_DIR)) << host_.Error();
  device_ = ferrowyn::io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
}

void HostedDriver::ShutDown() {
  if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
  device_ = INVALID_HANDLE_VALUE;
  host_.Shutdown();
}

}  // namespace ferrowyn::testing
