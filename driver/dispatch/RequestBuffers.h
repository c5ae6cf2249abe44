// A request's buffers as byte spans, for the handlers that answer without the device.
//
// The handlers decide from these spans alone: a missing buffer is an empty span, so a
// handler can never read or write past what the framework handed over.
#pragma once

#include <cstdint>
#include <span>

#include "driver/device/CBioDev.h"

struct RequestBuffers {
  std::span<const std::uint8_t> input;
  std::span<std::uint8_t> output;
};

inline RequestBuffers TakeRequestBuffers(CBioDev& device, WDFREQUEST request) {
  PVOID input = nullptr;
  PVOID output = nullptr;
  std::size_t inputLength = 0;
  std::size_t outputLength = 0;
  device.RetrieveRequestBuffers(request, &input, &inputLength, &output, &outputLength);
  RequestBuffers buffers;
  if (input) buffers.input = {static_cast<const std::uint8_t*>(input), inputLength};
  if (output) buffers.output = {static_cast<std::uint8_t*>(output), outputLength};
  return buffers;
}
