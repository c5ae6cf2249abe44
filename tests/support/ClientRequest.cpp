// Sending a control request and collecting its completion.
#include "tests/support/ClientRequest.h"

#include <gtest/gtest.h>

#include "platform/io/DeviceIo.h"

namespace ferrowyn::testing {

Reply SendRequest(HANDLE device, ULONG ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength) {
  Reply reply;
  // DeviceIoControl takes a modifiable input pointer, so the const input is copied.
  std::vector<std::uint8_t> in(input.begin(), input.end());
  reply.output.assign(outputLength, kUntouched);
  OVERLAPPED overlapped = {};
  overlapped.Internal = static_cast<std::uint32_t>(STATUS_PENDING);
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(overlapped.hEvent, nullptr);
  DWORD returned = 0;
  BOOL done = DeviceIoControl(device, ioControlCode, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                              reply.output.empty() ? nullptr : reply.output.data(),
                              static_cast<DWORD>(reply.output.size()), &returned, &overlapped);
  // Only a pending request is waited for. One refused at once never signals the event, and with
  // Internal preset to STATUS_PENDING the wait would not return.
  if (!done && GetLastError() == ERROR_IO_PENDING) done = GetOverlappedResult(device, &overlapped, &returned, TRUE);
  // Read before CloseHandle, which could overwrite the thread's last error.
  reply.error = done ? 0 : GetLastError();
  reply.status = static_cast<NTSTATUS>(overlapped.Internal);
  reply.information = overlapped.InternalHigh;
  CloseHandle(overlapped.hEvent);
  return reply;
}

}  // namespace ferrowyn::testing
