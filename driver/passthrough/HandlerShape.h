// The common shape of a pass-through handler: its buffers as byte spans, and the three
// ways it ends (a bad size, a failed device operation, success), each of which completes
// the request and gives the handler's result.
#pragma once

#include <cstdint>
#include <span>

#include "platform/wdf/Wdf.h"

struct PassThroughBuffers {
  std::span<const UCHAR> Input;  // empty when the request has none
  std::span<UCHAR> Output;
};

// GetRequestBuffers as spans: a missing buffer is an empty span.
PassThroughBuffers TakePassThroughBuffers(WDFREQUEST request);
// The output length the request carries, whether or not its buffer could be retrieved.
std::size_t RequestOutputLength(WDFREQUEST request);

// A size the handler refuses: error trace, STATUS_INVALID_PARAMETER, nothing sent. Returns
// the DeviceErrorCode of the size test's error id, step 1 and STATUS_INVALID_PARAMETER.
ULONG RefuseSize(WDFREQUEST request, const char* handler, std::uint8_t errorId, const PassThroughBuffers& buffers);

// A device operation failed: error trace, the request completes with its status and no
// information. Returns the operation's DeviceErrorCode.
ULONG FailOperation(WDFREQUEST request, const char* handler, NTSTATUS status, ULONG error);

// Success, with the information the handler reports (0 completes without information).
ULONG CompleteSuccess(WDFREQUEST request, ULONG_PTR information);
