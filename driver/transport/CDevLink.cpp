// Building and tearing down the device link.
#include "driver/transport/CDevLink.h"

#include <new>

#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0xc397362f, 0x1947, 0x4023, {0xb1, 0xd1, 0xa7, 0xc2, 0xa8, 0x0c, 0x00, 0x5c}};
}  // namespace

NTSTATUS CreateDevLink(CDevLink* link, WDFDEVICE device, WDFUSBDEVICE usbDevice) {
  if (link == nullptr) return STATUS_INVALID_PARAMETER;

  // Each step runs only if the one before it succeeded. The pipe set has to come first, because
  // the session borrows it and CreateProtocol reads the capability block through it.
  NTSTATUS status = MakePipeSet(usbDevice, &link->Pipes);
  if (NT_SUCCESS(status)) status = QueryUsbTraits(link->Pipes.get());
  if (NT_SUCCESS(status)) status = DiscoverPipes(link->Pipes.get());
  if (NT_SUCCESS(status)) {
    link->Session.reset(new (std::nothrow) CDevSession{});
    if (link->Session) {
      link->Session->Device = device;
      link->Session->Pipes = link->Pipes.get();
      status = CreateProtocol(link->Session.get());
    } else {
      status = STATUS_INSUFFICIENT_RESOURCES;
    }
  }
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(10, "device link not built: status %x", status);
    // Clears whatever the completed steps left behind. If QueryUsbTraits failed, for example,
    // Session is still null and only the pipe set is freed.
    DestroyDevLink(link);
  }
  return status;
}

void DestroyDevLink(CDevLink* link) {
  if (link == nullptr) return;
  link->Pipes.reset();
  if (link->Session) {
    DestroyProtocol(link->Session.get());
    link->Session.reset();
  }
}
