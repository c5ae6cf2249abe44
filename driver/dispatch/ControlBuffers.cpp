// Retrieving the two buffers of a device-control request.
#include "driver/dispatch/ControlBuffers.h"

#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x5be0c2a7, 0x4d19, 0x4f63, {0x8a, 0x2e, 0x90, 0x17, 0xc4, 0x3b, 0x6d, 0x58}};
}  // namespace

// The request is never completed here, on success or failure, so the caller still has to complete
// it.
NTSTATUS RetrieveControlBuffers(WDFREQUEST request, const WDF_REQUEST_PARAMETERS& parameters, PVOID* inputBuffer,
                                std::size_t* inputLength, PVOID* outputBuffer, std::size_t* outputLength) {
  const std::size_t wantedInput = parameters.Parameters.DeviceIoControl.InputBufferLength;
  const std::size_t wantedOutput = parameters.Parameters.DeviceIoControl.OutputBufferLength;
  // The framework fails the retrieval of a zero-length buffer, so an absent direction is skipped
  // instead of turning a valid request into an error.
  if (wantedInput != 0) {
    PVOID buffer = nullptr;
    std::size_t length = 0;
    NTSTATUS status = WdfRequestRetrieveInputBuffer(request, wantedInput, &buffer, &length);
    // A success without a pointer becomes a failure, so a non-zero length is never published with
    // a null buffer.
    if (NT_SUCCESS(status) && buffer == nullptr) status = STATUS_INVALID_DEVICE_REQUEST;
    if (!NT_SUCCESS(status)) {
      DRV_TRACE_ERROR(10, "input buffer of %u bytes not retrieved, status %x", static_cast<ULONG>(wantedInput),
                      status);
      return status;
    }
    *inputBuffer = buffer;
    *inputLength = length;
  }
  if (wantedOutput != 0) {
    PVOID buffer = nullptr;
    std::size_t length = 0;
    NTSTATUS status = WdfRequestRetrieveOutputBuffer(request, wantedOutput, &buffer, &length);
    if (NT_SUCCESS(status) && buffer == nullptr) status = STATUS_INVALID_DEVICE_REQUEST;
    if (!NT_SUCCESS(status)) {
      DRV_TRACE_ERROR(11, "output buffer of %u bytes not retrieved, status %x", static_cast<ULONG>(wantedOutput),
                      status);
      // The input pair is already written by now: with 16 bytes in and a failed output, the caller
      // gets an error status and a usable input.
      return status;
    }
    *outputBuffer = buffer;
    *outputLength = length;
  }
  // Also reached when both lengths are 0, so success alone does not prove that a buffer exists.
  return STATUS_SUCCESS;
}
