// The exchange: block, data phase, status, with one failure path that composes the
// DeviceErrorCode of the step that failed.
#include "driver/protocol/Exchange.h"

#include <array>

#include "driver/trace/DriverTrace.h"
#include "driver/transport/UsbTransfers.h"

namespace {
// Checks a request against its command's table entry, then runs the transfers in order and leaves
// at the first step that fails. Failures pass through one helper, which traces them and builds the
// code from command id, step and status. The pipes' gate is held by a scope object, so early
// returns release it as well.
constexpr GUID kTraceFileGuid = {0x274f4751, 0x8d37, 0x4edc, {0x98, 0x7e, 0x1f, 0x4f, 0xdf, 0x6b, 0xfa, 0xc1}};

// Encode keeps only the low 16 bits of the length, so 65536 bytes would be announced as 0.
constexpr std::size_t kMaximumDataLength = 0xFFFF;  // what the block's u16 length can say

// Starts from a fresh outcome, so transfer count, device status and detail are 0 unless the caller
// fills them in afterwards. For example, a short status block for kGetDeviceInfo (id 0x17, step 4,
// ERROR_BAD_LENGTH 0x18) gives 0xE1740018.
ExchangeOutcome Failure(const DeviceCommand& command, std::uint8_t step, NTSTATUS status) {
  DRV_TRACE_ERROR(10, "command %x failed at step %u: status %x", static_cast<ULONG>(command.ErrorId),
                  static_cast<ULONG>(step), status);
  ExchangeOutcome outcome;
  outcome.Status = status;
  outcome.ErrorCode = DeviceErrorCode(command.ErrorId, step, status);
  return outcome;
}

// The data phase the request carries for this command, tested against the table: a fixed
// length must be met exactly, a caller's length must be 1 to 65535 bytes.
bool DataPhaseFits(const DeviceCommand& command, const ExchangeRequest& request, std::size_t* length) {
  const std::size_t out = request.Out.size();
  const std::size_t in = request.In.size();
  switch (command.Phase) {
    case DataPhase::None:
      *length = 0;
      return out == 0 && in == 0;
    case DataPhase::Out:
      *length = out;
      break;
    case DataPhase::In:
      *length = in;
      break;
  }
  // A buffer for the opposite direction is refused rather than ignored.
  if ((command.Phase == DataPhase::Out && in != 0) || (command.Phase == DataPhase::In && out != 0)) return false;
  // kConnect, for instance, takes exactly 101 bytes; 100 or 102 fail.
  if (command.DataLength != 0) return *length == command.DataLength;
  return *length != 0 && *length <= kMaximumDataLength;
}

// Enters the gate for one scope. With null pipes or no gate it does nothing, and the exchange goes
// on to the first transfer. It borrows the gate, so the pipes must outlive it, and it cannot be
// copied because a copy would leave the gate twice.
class GateHold {
 public:
  explicit GateHold(CUsbPipes* pipes) : gate_(pipes != nullptr ? pipes->Gate.get() : nullptr) {
    if (gate_ != nullptr) gate_->Enter();
  }
  ~GateHold() {
    if (gate_ != nullptr) gate_->Leave();
  }
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;

 private:
  ExchangeGate* gate_;
};

}  // namespace

ExchangeOutcome ArgumentFailure(const DeviceCommand& command, NTSTATUS status) {
  return Failure(command, kStepArguments, status);
}

ExchangeOutcome RunExchange(CUsbPipes* pipes, const DeviceCommand& command, const ExchangeRequest& request) {
  std::size_t length = 0;
  // Comes before the gate and the first write, so a request of the wrong size never reaches the
  // device.
  if (!DataPhaseFits(command, request, &length)) return Failure(command, kStepArguments, STATUS_INVALID_BUFFER_SIZE);

  CommandBlock block;
  block.ClassAndDirection = command.ClassAndDirection;
  block.Opcode = command.Opcode;
  block.Parameter2 = request.Parameter2;
  block.Parameter3 = request.Parameter3;
  block.Parameter = request.Parameter;
  block.DataLength = static_cast<std::uint32_t>(length);
  const std::array<std::uint8_t, CommandBlock::kSize> blockBytes = block.Encode();

  GateHold gate(pipes);
  ULONG transferred = 0;
  NTSTATUS status = BulkWrite(pipes, blockBytes, transferred);
  if (!NT_SUCCESS(status)) return Failure(command, kStepCommandBlock, status);

  ExchangeOutcome outcome;
  if (command.Phase == DataPhase::Out) {
    status = BulkWrite(pipes, request.Out, transferred);
    if (!NT_SUCCESS(status)) return Failure(command, kStepDataPhase, status);
  } else if (command.Phase == DataPhase::In) {
    // The count goes straight into the outcome, because both the length test below and callers
    // with variable-length replies need it.
    status = BulkRead(pipes, request.In, outcome.InTransferred);
    if (!NT_SUCCESS(status)) return Failure(command, kStepDataPhase, status);
  }
  // Only kPostUpdate returns here; its entry is the one without a status block.
  if (!command.HasStatusBlock) return outcome;

  std::array<std::uint8_t, StatusBlock::kSize> statusBytes{};
  status = BulkRead(pipes, statusBytes, transferred);
  if (!NT_SUCCESS(status)) return Failure(command, kStepStatusBlock, status);
  // The buffer starts zeroed, so without this test a missing status byte would decode as 0 and
  // pass for success.
  if (transferred < StatusBlock::kSize) {
    DRV_TRACE_ERROR(11, "command %x: status block of %u bytes", static_cast<ULONG>(command.ErrorId), transferred);
    return Failure(command, kStepStatusBlock, STATUS_INFO_LENGTH_MISMATCH);
  }
  const StatusBlock answer = StatusBlock::Decode(statusBytes);
  outcome.DeviceStatus = answer.Status;
  outcome.Detail = answer.Detail;

  // For an untested command such as kIdentify, a non-zero byte is only recorded in the outcome,
  // and the length test still applies.
  if (command.StatusTested && answer.Status != 0) {
    const std::uint32_t code = DeviceErrorCode(command.ErrorId, kStepStatusByte, STATUS_DATA_ERROR);
    DRV_TRACE_ERROR(12, "command %x: status %u, detail %x, code %x", static_cast<ULONG>(command.ErrorId),
                    static_cast<ULONG>(answer.Status), answer.Detail, code);
    // Failure returns a new outcome, so the device's status and detail must be copied in again.
    ExchangeOutcome failed = Failure(command, kStepStatusByte, STATUS_DATA_ERROR);
    failed.DeviceStatus = answer.Status;
    failed.Detail = answer.Detail;
    return failed;
  }
  // Placed after the status test so that a device-reported error shows as step 5, not as short
  // data. An identify answer of 41 bytes instead of 42 fails here, while entries with DataLength 0
  // may be short.
  if (command.Phase == DataPhase::In && command.DataLength != 0 && outcome.InTransferred < command.DataLength) {
    DRV_TRACE_ERROR(13, "command %x: IN data of %u bytes", static_cast<ULONG>(command.ErrorId), outcome.InTransferred);
    return Failure(command, kStepDataPhase, STATUS_INFO_LENGTH_MISMATCH);
  }
  return outcome;
}
