// Not built yet: the pass-through handlers of the device-command codes (secure connection,
// enrolment, identification, sample, duplicate check, template table and deletion). Until
// they land every such code has no handler, so the queue callback refuses it.
#include "driver/device/CBioDev.h"

NTSTATUS CBioDev::PassThroughControl(WDFREQUEST request, std::size_t outputLength, std::size_t inputLength,
                                     ULONG ioControlCode) {
  UNREFERENCED_PARAMETER(request);
  UNREFERENCED_PARAMETER(outputLength);
  UNREFERENCED_PARAMETER(inputLength);
  UNREFERENCED_PARAMETER(ioControlCode);
  return STATUS_NOT_SUPPORTED;
}
