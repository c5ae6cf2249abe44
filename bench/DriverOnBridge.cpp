// Bring-up and removal of the driver on the bridge, and the client's requests.
#include "bench/DriverOnBridge.h"

#include "bench/Figures.h"
#include "driver/entry/DeviceContext.h"
#include "platform/io/DeviceIo.h"
#include "platform/wdf/Wdf.h"
#include "platform/winbio/WinBio.h"
#include "tests/support/PluggedDevice.h"

extern "C" NTSTATUS FxDriverEntryUm(PVOID loaderInterface, PVOID context, PDRIVER_OBJECT driverObject,
                                    PUNICODE_STRING registryPath);

namespace ferrowyn::bench {

DriverOnBridge::DriverOnBridge(sim::BridgeConfig config)
    : bridge_(std::make_shared<sim::Bridge>(std::move(config))) {
  host_.UseEntry(FxDriverEntryUm);
  Require(host_.Start(testing::PluggedDevice(bridge_)), "driver bring-up: " + host_.Error());
  client_ = io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  Require(client_ != INVALID_HANDLE_VALUE, "no client handle on the biometric reader interface");
  device_ = GetDeviceContext(host_.DeviceObject());
  Require(device_ != nullptr, "no device context");
  Require(WdfDeviceStopIdle(host_.DeviceObject(), TRUE) == STATUS_SUCCESS, "the device does not stay in D0");
  event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Require(event_ != nullptr, "no event for the client's requests");
  bridge_->ClearLog();
}

DriverOnBridge::~DriverOnBridge() {
  WdfDeviceResumeIdle(host_.DeviceObject());
  CloseHandle(event_);
  CloseHandle(client_);
  host_.Shutdown();
  if (!bridge_->Violations().empty()) Fail("the bridge saw breaches:\n" + sim::FormatViolations(bridge_->Violations()));
}

NTSTATUS DriverOnBridge::Send(ULONG ioControlCode, std::span<const std::uint8_t> input, Bytes& output,
                              ULONG_PTR* information) {
  OVERLAPPED overlapped{};
  overlapped.Internal = static_cast<std::uint32_t>(STATUS_PENDING);
  overlapped.hEvent = event_;
  ResetEvent(event_);
  DWORD returned = 0;
  BOOL done = DeviceIoControl(client_, ioControlCode, const_cast<std::uint8_t*>(input.empty() ? nullptr : input.data()),
                              static_cast<DWORD>(input.size()), output.empty() ? nullptr : output.data(),
                              static_cast<DWORD>(output.size()), &returned, &overlapped);
  if (!done && GetLastError() == ERROR_IO_PENDING) done = GetOverlappedResult(client_, &overlapped, &returned, TRUE);
  if (information != nullptr) *information = overlapped.InternalHigh;
  return static_cast<NTSTATUS>(overlapped.Internal);
}

}  // namespace ferrowyn::bench
