// A control request as a client sends it: DeviceIoControl on a handle, overlapped, and
// the completion it sees.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/win32/Win32.h"

namespace ferrowyn::testing {

// A completion as the client sees it. `output` is the client's whole output buffer, which
// starts filled with kUntouched, so a test sees exactly which bytes came back. A request
// that failed at once leaves the OVERLAPPED alone: `status` stays STATUS_PENDING and
// `error` tells why.
struct Reply {
  NTSTATUS status = STATUS_PENDING;
  DWORD error = 0;
  ULONG_PTR information = 0;
  std::vector<std::uint8_t> output;
};
inline constexpr std::uint8_t kUntouched = 0xA5;

// Sends one control request on a handle and waits for its completion.
Reply SendRequest(HANDLE device, ULONG ioControlCode, std::span<const std::uint8_t> input = {},
                  std::size_t outputLength = 0);

}  // namespace ferrowyn::testing
