// Making and ending a session's protocol object.
#include "driver/transport/CDevSession.h"

#include <new>

#include "driver/trace/DriverTrace.h"
#include "driver/transport/UsbTransfers.h"

namespace {
constexpr GUID kTraceFileGuid = {0xa893bdf0, 0x15eb, 0x4079, {0x90, 0xd7, 0xd8, 0xb7, 0x43, 0x9c, 0xb1, 0x38}};
}  // namespace

NTSTATUS CreateProtocol(CDevSession* session) {
  if (session == nullptr) return STATUS_INVALID_PARAMETER;
  session->CapabilityBlock.fill(0);
  const NTSTATUS read =
      VendorControlTransfer(session->Pipes, kRequestTypeVendorDeviceToHost, kVendorRequestReadInfoBlock,
                            kInfoBlockCapability, 0, static_cast<USHORT>(session->CapabilityBlock.size()),
                            session->CapabilityBlock.data(), static_cast<ULONG>(session->CapabilityBlock.size()));
  // A failed read is traced but not returned. The zeroed block makes the host-binding test below
  // come out clear, so creation goes on with CDevProtocol.
  if (!NT_SUCCESS(read)) {
    DRV_TRACE_ERROR(10, "capability block not read: status %x", read);
    session->CapabilityBlock.fill(0);  // whatever a failed transfer left is not the device's answer
  }
  DRV_TRACE_INFO(11, "capability byte 0: %x", static_cast<ULONG>(session->CapabilityBlock[0]));

  // Only byte 0 is tested: 0x01 picks CHostBoundProtocol, 0x00 picks CDevProtocol. HostBound is
  // not set back to 0 in the other branch, so the function relies on a new session, where it
  // starts at 0.
  if ((session->CapabilityBlock[0] & kCapabilityHostBinding) != 0) {
    session->HostBound = 1;
    session->Protocol.reset(new (std::nothrow) CHostBoundProtocol(session->Pipes));
  } else {
    session->Protocol.reset(new (std::nothrow) CDevProtocol(session->Pipes));
  }
  if (!session->Protocol) {
    DRV_TRACE_ERROR(12, "protocol object not made: status %x", STATUS_MEMORY_NOT_ALLOCATED);
    return STATUS_MEMORY_NOT_ALLOCATED;
  }
  if (session->HostBound != 1) return STATUS_SUCCESS;  // Init of the plain class is never run

  // When Init fails, Protocol stays set; CreateDevLink then frees it through DestroyDevLink.
  const NTSTATUS status = session->Protocol->Init();
  if (!NT_SUCCESS(status)) DRV_TRACE_ERROR(13, "protocol Init failed: status %x", status);
  return status;
}

// HostBound and CapabilityBlock keep their values, so this does not return the session to its
// starting state.
void DestroyProtocol(CDevSession* session) {
  if (session != nullptr) session->Protocol.reset();
}
