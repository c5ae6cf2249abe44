// EvtIoStop for a request of the sequential queue, at a system power-down or a removal.
//
// Every handler of the sequential queue completes its request before its callback returns,
// so the request is left to the handler, never given back: a requeued request would be
// completed a second time by the handler, or touched after the framework cancelled it.
// The framework's stop ends with that completion. A handler may be waiting for DeviceLock,
// which the capture poll holds for a whole capture, so the poll is stopped first: the held
// capture stays held and is polled again after the device's D0 exit and entry.
#include "driver/device/CBioDev.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0xd40e6b2f, 0x93a1, 0x4c57, {0xae, 0x28, 0x6f, 0x15, 0xc7, 0x80, 0x39, 0xb4}};
}  // namespace

void CBioDev::OnSequentialIoStop(WDFREQUEST request, ULONG actionFlags) {
  DRV_TRACE_INFO(10, "sequential request %p stopped (%x): left to its handler", static_cast<void*>(request),
                 actionFlags);
  StopCapturePoll();
}
