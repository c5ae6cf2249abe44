// A framework device with a USB target on a backend of the test's choosing, brought up
// through the framework's host side with a driver entry and device add of the test's own
// (not the real driver's): the transport needs nothing more than the device and its USB
// target. The driver's trace provider is started and enabled, so tests can read traces.
#pragma once

#include <memory>
#include <string>

#include "platform/usb/UsbBackend.h"
#include "platform/wdf/FrameworkControl.h"
#include "platform/wdf/WdfUsb.h"

namespace transport_test {

class TestDevice {
 public:
  explicit TestDevice(std::shared_ptr<ferrowyn::usb::UsbBackend> backend);
  ~TestDevice();
  TestDevice(const TestDevice&) = delete;
  TestDevice& operator=(const TestDevice&) = delete;

  // STATUS_SUCCESS when the driver, the device and its USB target were all made.
  NTSTATUS Status() const { return status_; }
  WDFDEVICE Device() const { return device_; }
  WDFUSBDEVICE Usb() const { return usb_; }

 private:
  NTSTATUS status_ = STATUS_UNSUCCESSFUL;
  ferrowyn::wdf::DriverHandle* driver_ = nullptr;
  ferrowyn::wdf::DeviceHandle* handle_ = nullptr;
  WDFDEVICE device_ = nullptr;
  WDFUSBDEVICE usb_ = nullptr;
};

// True when a captured driver trace line contains `text`.
bool Traced(const std::string& text);

}  // namespace transport_test
