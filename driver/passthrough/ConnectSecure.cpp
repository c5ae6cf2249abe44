// The secure connection (IOCTL_MOC_CONNECT_SECURE): a connect or a reconnect with the
// host's values of ConnectSecureInput, the device's answer relayed unchanged.
//
// Flags 1 asks for a reconnect (the header and the host random, 40 bytes); any other value
// for a connect (the host public key as well, 105 bytes). The host values are kept in the
// session; the first connect or reconnect that succeeds sets SecureSessionFlag, and from
// then on the session takes the secure forms of enrolment and identification. A failure
// leaves the flag as it was. The answer is read for the whole output length, as the
// information value reports; the output is cleared first, so the bytes a shorter answer
// does not reach are zeros.
#include <algorithm>

#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "driver/passthrough/HandlerShape.h"
#include "driver/passthrough/PassThrough.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x3d92b6e4, 0x71c8, 0x4f15, {0x8e, 0x0a, 0x64, 0xf3, 0x29, 0xb7, 0x5c, 0xd1}};

using ferrowyn::moc::ConnectSecureInput;
constexpr std::size_t kHeaderSize = sizeof(WINBIO_SECURE_CONNECTION_PARAMS);
constexpr std::size_t kFlagsOffset =
    offsetof(ConnectSecureInput, Header) + offsetof(WINBIO_SECURE_CONNECTION_PARAMS, Flags);
constexpr std::size_t kRandomOffset = offsetof(ConnectSecureInput, HostRandom);
constexpr std::size_t kKeyOffset = offsetof(ConnectSecureInput, HostPublicKey);
constexpr std::size_t kMinimumOutput = 4;
// The longest answer a read can ask for: the command block states the length in 16 bits.
constexpr std::size_t kMaximumOutput = 0xFFFF;
constexpr USHORT kFlagReconnect = 1;

static_assert(kFlagsOffset == 6 && kRandomOffset == 8 && kKeyOffset == 40);
static_assert(ferrowyn::moc::kReconnectInputSize == 40 && ferrowyn::moc::kConnectInputSize == 105);

bool SizesFit(const PassThroughBuffers& buffers) {
  if (buffers.Input.size() < kHeaderSize || buffers.Output.size() < kMinimumOutput) return false;
  if (buffers.Output.size() > kMaximumOutput) return false;
  const USHORT flags = ferrowyn::le::Load16(buffers.Input, kFlagsOffset);
  const std::size_t needed =
      flags == kFlagReconnect ? ferrowyn::moc::kReconnectInputSize : ferrowyn::moc::kConnectInputSize;
  return buffers.Input.size() >= needed;
}

}  // namespace

ULONG HandleConnectSecure(CDevSession* session, WDFREQUEST request) {
  const PassThroughBuffers buffers = TakePassThroughBuffers(request);
  if (!SizesFit(buffers)) return RefuseSize(request, "HandleConnectSecure", size_test_id::kConnectSecure, buffers);

  const bool reconnect = ferrowyn::le::Load16(buffers.Input, kFlagsOffset) == kFlagReconnect;
  DRV_TRACE_INFO(10, "HandleConnectSecure: %s, answer of %u bytes", reconnect ? "reconnect" : "connect",
                 static_cast<ULONG>(buffers.Output.size()));
  const auto input = buffers.Input;
  std::copy_n(input.begin() + kRandomOffset, session->HostRandom.size(), session->HostRandom.begin());
  if (!reconnect)
    std::copy_n(input.begin() + kKeyOffset, session->HostPublicKey.size(), session->HostPublicKey.begin());

  CDevProtocol& protocol = *session->Protocol;
  const auto output = buffers.Output;
  const ULONG outputLength = static_cast<ULONG>(output.size());
  std::fill(output.begin(), output.end(), 0);
  ULONG error = 0;
  NTSTATUS status = reconnect ? protocol.CmdReconnect(session->HostRandom, error)
                              : protocol.CmdConnect(session->HostRandom, session->HostPublicKey, error);
  if (NT_SUCCESS(status))
    status = reconnect ? protocol.CmdReadReconnectResponse(output.data(), outputLength, error)
                       : protocol.CmdReadConnectResponse(output.data(), outputLength, error);
  if (!NT_SUCCESS(status)) return FailOperation(request, "HandleConnectSecure", status, error);

  session->SecureSessionFlag = 1;
  return CompleteSuccess(request, outputLength);
}
