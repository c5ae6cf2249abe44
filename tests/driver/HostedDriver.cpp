// The driver test fixture.
#include "tests/driver/HostedDriver.h"

#include <algorithm>

#include "common/MocIoctl.h"
#include "platform/io/DeviceIo.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"

namespace ferrowyn::testing {

// Supports the driver tests in two ways: it brings the driver library up under the framework host
// with a client handle open on the device, and it builds expected version bytes from a freshly
// constructed bridge. BringUp has to start the host before it looks for the device interface, and
// ShutDown closes the handle before it stops the host.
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

void HostedDriver::SetUp() { BringUp(); }

void HostedDriver::TearDown() { ShutDown(); }

void HostedDriver::BringUp() {
  ASSERT_TRUE(host_.Start(config_, FERROWYN_LIBRARY_DIR)) << host_.Error();
  device_ = ferrowyn::io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
}

void HostedDriver::ShutDown() {
  if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
  // Resetting the handle keeps a second ShutDown, such as a test's own call followed by TearDown,
  // from closing it twice.
  device_ = INVALID_HANDLE_VALUE;
  host_.Shutdown();
}

}  // namespace ferrowyn::testing
