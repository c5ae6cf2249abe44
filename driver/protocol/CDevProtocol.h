// The command-protocol object of a device session, through which the secure connection,
// capture, enrolment, identification, template and download commands travel.
//
// CDevProtocol serves devices that do not bind templates to a host; CHostBoundProtocol
// those whose capability block has bit 0 set. The virtual operations are where the two
// differ (in this order: Init, then the commands whose form depends on host binding): the
// host-bound class sends its HostSlot in the identify and duplicate-check parameters and
// commits HostBoundCommitData (identity, HostSlot, HostId) instead of the bare identity.
// Every other command is the same for both and is a plain member. Each command makes its
// exchanges under ProtocolLock, returns an NTSTATUS and writes its DeviceErrorCode to
// `error` only when it fails; the download commands return the DeviceErrorCode itself.
//
// Arguments are tested before anything is sent: a null buffer gives STATUS_INVALID_PARAMETER,
// a length other than the command's gives STATUS_INVALID_BUFFER_SIZE (null first).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "driver/protocol/DeviceCommands.h"
#include "driver/transport/CUsbPipes.h"
#include "driver/transport/ExchangeLock.h"

class CDevProtocol {
 public:
  static constexpr ULONG kIdentityLength = 32;        // commit data, duplicate identity
  static constexpr ULONG kNonceLength = 32;           // identify and enrolment nonces
  static constexpr ULONG kMatchResultLength = 42;     // 45/22
  static constexpr ULONG kSecureMatchLength = 74;     // 45/0C
  static constexpr ULONG kDuplicateReplyLength = 34;  // 45/10
  static constexpr ULONG kHostRandomLength = 32;
  static constexpr ULONG kHostPublicKeyLength = 65;

  explicit CDevProtocol(CUsbPipes* pipes) : Pipes(pipes) {}
  // Virtual: DestroyProtocol frees either class through a pointer to this one.
  virtual ~CDevProtocol() = default;
  CDevProtocol(const CDevProtocol&) = delete;
  CDevProtocol& operator=(const CDevProtocol&) = delete;

  // ---- Virtual operations, in their order ----
  // Does nothing for the plain class (which CreateProtocol never asks to).
  virtual NTSTATUS Init() { return STATUS_SUCCESS; }
  // 85/0A, p2 = sub-factor; data: the 32 identity bytes of an EnrollCommitRequest.
  virtual NTSTATUS CmdEnrollCommitSecure(UCHAR subFactor, const UCHAR* data, ULONG dataLength, ULONG& error);
  // 85/0B with the 32-byte nonce, then 45/0C (p3 = lock code) for the 74-byte reply, under
  // one hold of ProtocolLock. The reply is tested only once the nonce went through.
  virtual NTSTATUS CmdIdentifySecure(const UCHAR* nonce, ULONG nonceLength, UCHAR* reply, ULONG replyLength,
                                     UCHAR lockCode, ULONG& error);
  // 85/21, p2 = sub-factor, as CmdEnrollCommitSecure.
  virtual NTSTATUS CmdEnrollCommit(UCHAR subFactor, const UCHAR* data, ULONG dataLength, ULONG& error);
  // 45/22 (p3 = lock code): the device's 42 bytes into the start of reply (at least 42).
  virtual NTSTATUS CmdIdentify(UCHAR* reply, ULONG replyLength, UCHAR lockCode, ULONG& error);
  // 45/10, p2 = flag: the device's 34 bytes into reply (exactly 34).
  virtual NTSTATUS CmdCheckDuplicate(UCHAR flag, UCHAR* reply, ULONG replyLength, ULONG& error);

  // ---- Secure connection ----
  // 85/01 with ConnectData; then 45/02 reads `length` bytes of the device's answer.
  NTSTATUS CmdConnect(std::span<const UCHAR, kHostRandomLength> hostRandom,
                      std::span<const UCHAR, kHostPublicKeyLength> hostPublicKey, ULONG& error);
  NTSTATUS CmdReadConnectResponse(UCHAR* buffer, ULONG length, ULONG& error);
  // 85/03 with ReconnectData; then 45/04 reads `length` bytes of the device's answer.
  NTSTATUS CmdReconnect(std::span<const UCHAR, kHostRandomLength> hostRandom, ULONG& error);
  NTSTATUS CmdReadReconnectResponse(UCHAR* buffer, ULONG length, ULONG& error);
  // 45/09, p2 = slot: the device's 32-byte enrolment nonce into reply.
  NTSTATUS CmdEnrollBeginSecure(UCHAR slot, std::span<UCHAR, kNonceLength> reply, ULONG& error);

  // ---- Plain commands ----
  NTSTATUS CmdEnrollBegin(UCHAR value, ULONG& error);
  NTSTATUS CmdStartCapture(UCHAR purpose, ULONG& error);
  // reply: 5 bytes, written only when the whole exchange succeeded.
  NTSTATUS CmdGetCaptureStatus(UCHAR purpose, UCHAR* reply, ULONG& error);
  NTSTATUS CmdAbortCapture(UCHAR purpose, ULONG& error);
  // replyLength must be 9; the device's 9 bytes go straight into reply.
  NTSTATUS CmdAcceptSample(UCHAR value, UCHAR* reply, ULONG replyLength, ULONG& error);
  NTSTATUS CmdDeleteTemplate(UCHAR slot, ULONG& error);
  // Reads up to `length` bytes of the template table straight into buffer; a device with
  // fewer slots sends fewer bytes and leaves the rest of the buffer as it was. The second
  // form also tells how many bytes arrived.
  NTSTATUS CmdReadTemplates(UCHAR* buffer, ULONG length, ULONG& error);
  NTSTATUS CmdReadTemplates(UCHAR* buffer, ULONG length, ULONG& delivered, ULONG& error);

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

 protected:
  // The forms of the commands that host binding changes, given what the class sends:
  // `hostBound` commits HostBoundCommitData, `hostSlot` goes into the identify (p2) and
  // duplicate-check (p3) parameters.
  NTSTATUS Commit(const DeviceCommand& command, UCHAR subFactor, const UCHAR* data, ULONG dataLength, bool hostBound,
                  ULONG& error);
  NTSTATUS IdentifySecure(UCHAR hostSlot, const UCHAR* nonce, ULONG nonceLength, UCHAR* reply, ULONG replyLength,
                          UCHAR lockCode, ULONG& error);
  NTSTATUS Identify(UCHAR hostSlot, UCHAR* reply, ULONG replyLength, UCHAR lockCode, ULONG& error);
  NTSTATUS CheckDuplicate(UCHAR hostSlot, UCHAR flag, UCHAR* reply, ULONG replyLength, ULONG& error);
};

class CHostBoundProtocol : public CDevProtocol {
 public:
  using CDevProtocol::CDevProtocol;

  NTSTATUS Init() override { return InitHostBinding(); }
  NTSTATUS CmdEnrollCommitSecure(UCHAR subFactor, const UCHAR* data, ULONG dataLength, ULONG& error) override;
  NTSTATUS CmdIdentifySecure(const UCHAR* nonce, ULONG nonceLength, UCHAR* reply, ULONG replyLength, UCHAR lockCode,
                             ULONG& error) override;
  NTSTATUS CmdEnrollCommit(UCHAR subFactor, const UCHAR* data, ULONG dataLength, ULONG& error) override;
  NTSTATUS CmdIdentify(UCHAR* reply, ULONG replyLength, UCHAR lockCode, ULONG& error) override;
  NTSTATUS CmdCheckDuplicate(UCHAR flag, UCHAR* reply, ULONG replyLength, ULONG& error) override;

  // The host-slot choice: reads this host's HostId, then the template table, and takes
  // the host slot of this host's first template, or the next number after the largest
  // in use. STATUS_UNSUCCESSFUL without a HostId; the table read's status when it fails.
  NTSTATUS InitHostBinding();
};
