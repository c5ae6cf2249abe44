// The template table codes: reading it (IOCTL_MOC_READ_TEMPLATES) and deleting a template
// (IOCTL_MOC_DELETE_TEMPLATE, slot 255 for every slot, passed on unchanged).
//
// The table is read for the whole output length and reported so; the output is cleared
// first, so where the device has fewer records than the caller asked for, the rest reads
// as free slots and never as anything stale. A transfer that ends before the device's own
// table does is cut short, not a smaller table: it fails, since the records it did not
// bring would read as free slots, and the adapters delete what no slot backs.
#include <algorithm>

#include "driver/entry/DeviceContext.h"
#include "driver/passthrough/HandlerShape.h"
#include "driver/passthrough/PassThrough.h"
#include "driver/protocol/DeviceErrorCode.h"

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
  ULONG delivered = 0;
  const NTSTATUS status =
      session->Protocol->CmdReadTemplates(output.data(), static_cast<ULONG>(output.size()), delivered, error);
  if (!NT_SUCCESS(status)) return FailOperation(request, "HandleReadTemplates", status, error);
  if (const CBioDev* device = session->Device != nullptr ? GetDeviceContext(session->Device) : nullptr) {
    const std::size_t recordSize = session->HostBound != 0 ? 52 : 35;
    const std::size_t whole = std::min(output.size(), device->TemplateCapacity * recordSize);
    if (delivered < whole) {
      std::fill(output.begin(), output.end(), 0);
      return FailOperation(request, "HandleReadTemplates", STATUS_DATA_ERROR,
                           MakeDeviceErrorCode(kIdReadTemplates, kStepDataPhase, ERROR_CRC));
    }
  }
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
