// Sending a control request and collecting its completion.
#include "tests/support/ClientRequest.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/io/DeviceIo.h"

namespace ferrowyn::testing {
namespace {

constexpr std::size_t kGuardLength = 64;
constexpr std::uint8_t kGuard = 0x5C;

}  // namespace

Reply SendRequest(HANDLE device, ULONG ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength,
                  const RequestOptions& options) {
  Reply reply;
  std::vector<std::uint8_t> in(input.begin(), input.end());
  std::uint8_t emptyInput = 0;
  // The output with guard bytes on both sides; copied into reply.output at the end.
  std::vector<std::uint8_t> guarded(kGuardLength + outputLength + kGuardLength, kGuard);
  std::fill_n(guarded.begin() + kGuardLength, outputLength, kUntouched);
  std::uint8_t* const output = guarded.data() + kGuardLength;
  OVERLAPPED overlapped = {};
  overlapped.Internal = static_cast<std::uint32_t>(STATUS_PENDING);
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(overlapped.hEvent, nullptr);
  DWORD returned = 0;
  void* const inBuffer = !in.empty() ? in.data() : options.zeroLengthBuffers ? &emptyInput : nullptr;
  void* const outBuffer = outputLength > 0 || options.zeroLengthBuffers ? output : nullptr;
  BOOL done = DeviceIoControl(device, ioControlCode, inBuffer, static_cast<DWORD>(in.size()), outBuffer,
                              static_cast<DWORD>(outputLength), &returned, &overlapped);
  if (!done && GetLastError() == ERROR_IO_PENDING) {
    if (options.cancelAfterMs != INFINITE && WaitForSingleObject(overlapped.hEvent, options.cancelAfterMs) != WAIT_OBJECT_0)
      CancelIoEx(device, &overlapped);
    done = GetOverlappedResult(device, &overlapped, &returned, TRUE);
  }
  reply.error = done ? 0 : GetLastError();
  reply.status = static_cast<NTSTATUS>(overlapped.Internal);
  reply.information = overlapped.InternalHigh;
  CloseHandle(overlapped.hEvent);
  const auto guardIntact = [](auto first, auto last) {
    return std::all_of(first, last, [](std::uint8_t byte) { return byte == kGuard; });
  };
  EXPECT_TRUE(guardIntact(guarded.begin(), guarded.begin() + kGuardLength))
      << "a byte before the client's output buffer was written";
  EXPECT_TRUE(guardIntact(guarded.end() - kGuardLength, guarded.end()))
      << "a byte past the client's output buffer was written";
  reply.output.assign(output, output + outputLength);
  return reply;
}

}  // namespace ferrowyn::testing
