// The template table codes: reading it (IOCTL_MOC_READ_TEMPLATES) and deleting a template
// (IOCTL_MOC_DELETE_TEMPLATE, slot 255 for every slot, passed on unchanged).
//
// The table is read for the whole output length and reported so; the output is cleared
// first, so where the device has fewer records than the caller asked for, the rest reads
// as free slots and never as anything stale.
#include <algorithm>

#include "driver/passthrough/HandlerShape.h"
#include "driver/passthrough/PassThrough.h"

namespace {
constexpr std::size_t kSlotInputSize = 1;
}  // namespace

ULONG HandleReadTemplates(CDevSession* session, WDFREQUEST request) {
  const PassThroughBuffers buffers = TakePassThroughBuffers(request);
  if (buffers.Output.data() == nullptr || buffers.Output.empty())
    return RefuseSize(request, "HandleReadTemplates", size_test_id::kReadTemplates, buffers);
  const auto output = buffers.Output;
  std::fill(output.begin(), output.end(), 0);
  ULONG error = 0;
  const NTSTATUS status = session->Protocol->CmdReadTemplates(output.data(), static_cast<ULONG>(output.size()), error);
  if (!NT_SUCCESS(status)) return FailOperation(request, "HandleReadTemplates", status, error);
  return CompleteSuccess(request, output.size());
}

ULONG HandleDeleteTemplate(CDevSession* session, WDFREQUEST request) {
  const PassThroughBuffers buffers = TakePassThroughBuffers(request);
  if (buffers.Input.size() != kSlotInputSize)
    return RefuseSize(request, "HandleDeleteTemplate", size_test_id::kDeleteTemplate, buffers);
  ULONG error = 0;
  const NTSTATUS status = session->Protocol->CmdDeleteTemplate(buffers.Input[0], error);
  if (!NT_SUCCESS(status)) return FailOperation(request, "HandleDeleteTemplate", status, error);
  return CompleteSuccess(request, 0);
}
