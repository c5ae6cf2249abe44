// The buffers of a pass-through request, each retrieved with its whole length as minimum.
#include "driver/dispatch/ControlBuffers.h"
#include "driver/passthrough/HandlerShape.h"
#include "driver/passthrough/PassThrough.h"
#include "driver/trace/DriverTrace.h"

namespace {
// Fetches a control request's buffers for the pass-through handlers. TakePassThroughBuffers starts
// from null pointers and zero lengths, GetRequestBuffers fills them in through
// RetrieveControlBuffers, and the handlers then test the sizes. No status comes back, so a missing
// buffer shows only as a null pointer.
constexpr GUID kTraceFileGuid = {0x7a1f0c93, 0x58e2, 0x4b07, {0x9d, 0x64, 0x31, 0xcb, 0x8e, 0x27, 0xf0, 0x4a}};
}  // namespace

void GetRequestBuffers(WDFREQUEST request, PVOID* inputBuffer, std::size_t* inputLength, PVOID* outputBuffer,
                       std::size_t* outputLength) {
  WDF_REQUEST_PARAMETERS parameters;
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  WdfRequestGetParameters(request, &parameters);
  // Any other request type returns before the outputs are cleared, so callers must initialise all
  // four themselves.
  if (parameters.Type != WdfRequestTypeDeviceControl) {
    DRV_TRACE_ERROR(10, "GetRequestBuffers: request type %d", static_cast<int>(parameters.Type));
    return;
  }
  *inputBuffer = nullptr;
  *inputLength = 0;
  *outputBuffer = nullptr;
  *outputLength = 0;
  RetrieveControlBuffers(request, parameters, inputBuffer, inputLength, outputBuffer, outputLength);
}

PassThroughBuffers TakePassThroughBuffers(WDFREQUEST request) {
  PVOID input = nullptr;
  PVOID output = nullptr;
  std::size_t inputLength = 0;
  std::size_t outputLength = 0;
  GetRequestBuffers(request, &input, &inputLength, &output, &outputLength);
  PassThroughBuffers buffers;
  // A null pointer leaves the member at its default, whatever the length says.
  if (input != nullptr) buffers.Input = {static_cast<const UCHAR*>(input), inputLength};
  if (output != nullptr) buffers.Output = {static_cast<UCHAR*>(output), outputLength};
  return buffers;
}

std::size_t RequestOutputLength(WDFREQUEST request) {
  WDF_REQUEST_PARAMETERS parameters;
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  WdfRequestGetParameters(request, &parameters);
  if (parameters.Type != WdfRequestTypeDeviceControl) return 0;
  return parameters.Parameters.DeviceIoControl.OutputBufferLength;
}
