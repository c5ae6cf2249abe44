// The driver test fixture and the client side of its requests.
#include "tests/driver/HostedDriver.h"

#include "driver/trace/DriverTrace.h"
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
