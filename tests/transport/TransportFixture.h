// The fixture of the transfer and command tests: a test device on a scripted backend with
// its device link (plain protocol object) and device channel built, and the backend's log
// cleared, so each test sees only its own traffic.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "driver/transport/CDevChannel.h"
#include "driver/transport/CDevLink.h"
#include "platform/base/Faults.h"
#include "platform/trace/Trace.h"
#include "tests/transport/ScriptedBackend.h"
#include "tests/transport/TestDevice.h"

namespace transport_test {

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override { Bring(BridgeDescriptor()); }
  void TearDown() override { Release(); }

  void Bring(DeviceDescriptor descriptor) {
    Release();
    backend_ = std::make_shared<ScriptedBackend>(std::move(descriptor));
    device_ = std::make_unique<TestDevice>(backend_);
    ASSERT_EQ(device_->Status(), STATUS_SUCCESS);
    ASSERT_EQ(CreateDevLink(&link_, device_->Device(), device_->Usb()), STATUS_SUCCESS);
    ASSERT_EQ(CreateDevChannel(device_->Usb(), &channel_), STATUS_SUCCESS);
    backend_->ClearLog();
    ferrowyn::trace::ClearCaptured();
    memoryBefore_ = ferrowyn::wdf::LiveMemoryObjects();
  }
  void Release() {
    DestroyDevLink(&link_);
    if (channel_ != nullptr) {
      DestroyDevChannel(channel_);
      delete channel_;
      channel_ = nullptr;
    }
    device_.reset();
  }

  CDevProtocol& Protocol() { return *link_.Session->Protocol; }
  ULONG Resets(std::uint8_t endpoint) const {
    ULONG resets = 0;
    for (const auto& record : ferrowyn::wdf::UsbPipeRecords(device_->Device()))
      if (record.endpointAddress == endpoint) resets += record.resets;
    return resets;
  }

  ferrowyn::faults::Scope faults_;
  std::shared_ptr<ScriptedBackend> backend_;
  std::unique_ptr<TestDevice> device_;
  CDevLink link_;
  CDevChannel* channel_ = nullptr;
  std::size_t memoryBefore_ = 0;
};

}  // namespace transport_test
