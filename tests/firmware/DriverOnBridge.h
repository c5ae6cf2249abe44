// The fixture of the firmware and record tests: the driver, linked into the test, brought up
// under the framework host on the simulated bridge, with a client handle on its device
// interface and a fresh file root, so the staging folder and the pipe land in a temporary
// folder.
//
// The test reaches the driver's device object through the device context, with the link
// and channel its bring-up made; the bridge's log starts empty after the bring-up (what it
// saw then is kept in bringUpCommands_).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/tools/FirmwareImageBuilder.h"
#include "platform/win32/Module.h"
#include "sim/Bridge.h"
#include "tests/support/BridgeDriverTest.h"
#include "tests/support/TempFileRoot.h"

namespace firmware_test {

using ferrowyn::testing::kUntouched;
using ferrowyn::testing::Reply;
using ferrowyn::testing::SendRequest;

// An image for the bridge as it comes (its chip, ids and firmware version), changed by the
// test as it needs.
ferrowyn::tools::ImageRecipe BridgeImageRecipe(const ferrowyn::sim::BridgeState& state = {});

// Lays a resource "BINARY" 110 over the driver library's own while it lives.
class ImageResource {
 public:
  explicit ImageResource(std::vector<std::uint8_t> image);

 private:
  ferrowyn::win32::ScopedModule module_;
};

class DriverOnBridge : public ferrowyn::testing::BridgeDriverTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The bridge configuration before it is plugged in (SetUp calls it).
  virtual void Configure(ferrowyn::sim::BridgeConfig& config) { (void)config; }
  // What the device is plugged into: the bridge, or a test's wrapper around it.
  virtual std::shared_ptr<ferrowyn::usb::UsbBackend> Plug(std::shared_ptr<ferrowyn::sim::Bridge> bridge) {
    return bridge;
  }

  std::filesystem::path Mapped(const std::string& windowsPath) const;

  ferrowyn::testing::TempFileRoot fileRoot_;
  const std::filesystem::path& root_ = fileRoot_.Path();
  std::vector<std::string> bringUpCommands_;  // what the bridge saw while the driver came up
  // Tests that call the driver's operations directly, outside any request, keep the device
  // in D0 with an idle reference of the fixture's, as a request would.
  bool holdD0_ = true;
};

}  // namespace firmware_test
