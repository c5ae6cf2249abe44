// The command-protocol object of a device session, through which the capture, enrolment,
// identification, template and download commands travel.
//
// CDevProtocol serves devices that do not bind templates to a host; CHostBoundProtocol
// those whose capability block has bit 0 set. The virtual operations are where the two
// differ (in this order: Init, then the commands whose form depends on host binding);
// every other command is the same for both and is a plain member. Each command makes its
// exchanges under ProtocolLock, returns an NTSTATUS and writes its DeviceErrorCode to
// `error` only when it fails; the download commands return the DeviceErrorCode itself.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "driver/transport/CUsbPipes.h"
#include "driver/transport/ExchangeLock.h"

class CDevProtocol {
 public:
  explicit CDevProtocol(CUsbPipes* pipes) : Pipes(pipes) {}
  // Virtual: DestroyProtocol frees either class through a pointer to this one.
  virtual ~CDevProtocol() = default;
  CDevProtocol(const CDevProtocol&) = delete;
  CDevProtocol& operator=(const CDevProtocol&) = delete;

  // Does nothing for the plain class (which CreateProtocol never asks to).
  virtual NTSTATUS Init() { return STATUS_SUCCESS; }

  // Plain commands.
  NTSTATUS CmdEnrollBegin(UCHAR value, ULONG& error);
  NTSTATUS CmdStartCapture(UCHAR purpose, ULONG& error);
  // reply: 5 bytes, written only when the whole exchange succeeded.
  NTSTATUS CmdGetCaptureStatus(UCHAR purpose, UCHAR* reply, ULONG& error);
  NTSTATUS CmdAbortCapture(UCHAR purpose, ULONG& error);
  // replyLength must be 9; the device's 9 bytes go straight into reply.
  NTSTATUS CmdAcceptSample(UCHAR value, UCHAR* reply, ULONG replyLength, ULONG& error);
  NTSTATUS CmdDeleteTemplate(UCHAR slot, ULONG& error);
  // Reads up to `length` bytes of the template table straight into buffer; a device with
  // fewer slots sends fewer bytes and leaves the rest of the buffer as it was.
  NTSTATUS CmdReadTemplates(UCHAR* buffer, ULONG length, ULONG& error);

  // Download commands: the DeviceErrorCode, 0 on success.
  ULONG CmdDownloadBegin(std::span<const UCHAR, 8> trailer);
  ULONG CmdDownloadChunk(ULONG offset, std::span<const UCHAR> data);
  // reply: the device's download state (1 done, 0 failed, other busy).
  ULONG CmdDownloadStatus(UCHAR& reply);

  CUsbPipes* Pipes;             // the session's pipe set (not owned)
  ExchangeLock ProtocolLock;    // held for the whole of each exchange through this object
  UCHAR TemplateCapacity = 10;  // slots the host-slot choice reads; never changed
  std::array<UCHAR, 16> HostId{};
  UCHAR HostSlot = 0xFF;
};

class CHostBoundProtocol : public CDevProtocol {
 public:
  using CDevProtocol::CDevProtocol;

  // The host-slot choice: reads this host's HostId and the template table.
  NTSTATUS Init() override;
};
