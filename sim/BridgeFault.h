// Faults the simulated bridge can be told to show, and where to show them.
//
// A fault is a kind and an aim: the Nth transfer, the Nth exchange of a command (class byte
// as sent and opcode), or the Nth vendor request of a request number (and optionally a
// value). An aim at a command falls on one phase of that exchange; by default a fault on
// the bytes of a read falls on the IN data phase (the status read when there is no IN
// data), the others on the command block.
//
// What each kind does to the transfer it falls on:
// - ShortRead(n) / EmptyRead: an IN transfer delivers at most n / 0 bytes and succeeds; the
//   rest of that phase is dropped.
// - Overrun(n): the device sends n bytes more than the IN transfer asked for: the host's
//   buffer fills and the transfer fails with STATUS_DATA_OVERRUN; the phase is spent.
// - Corrupt(offset, byte): byte `offset` of what an IN transfer delivers becomes `byte`.
// - FailedStatus(byte, detail): the exchange's status block carries them, and the command
//   leaves the device as it was (its IN data is as without the fault).
// - Stall: the transfer fails with STATUS_UNSUCCESSFUL and moves nothing, and its endpoint
//   stays halted (every transfer on it fails the same way) until the pipe is reset.
// - Timeout: nothing answers: the transfer takes the time-out it was given (on the scaled
//   clock) and fails with STATUS_IO_TIMEOUT, moving nothing.
// - Delay(ms): the transfer is held that long (scaled clock) before it completes as usual.
// - Removal: the transfer and every later one fail with STATUS_DEVICE_NOT_CONNECTED, and
//   the device leaves the bus (the framework sees a surprise removal).
// - MalformedConnect(part): the connect answer (45/02) carries a claim length one too
//   long, or one changed byte of its model certificate.
// - RejectSample(code): the sample accepted (45/08) is refused with that verdict byte and
//   not counted: a bad capture; the next one is good again.
// - CaptureStatus(byte): the capture-status poll (45/06) answers that status byte, as a
//   scripted sensor would (1 waiting, 2 restart, 3 acquiring); the capture is unchanged.
//
// A fault that cannot act where it is aimed (a failed status on the command without a
// status block, a read fault on an OUT phase, a sample verdict on another command) is
// refused when armed. A fault fires once, or on every matching exchange from the Nth on
// when occurrence is 0; one that never fired, or fell on a transfer it could not act on,
// is reported as unfired.
#pragma once

#include <cstdint>
#include <optional>

namespace ferrowyn::sim {

enum class FaultKind : std::uint8_t {
  ShortRead,
  EmptyRead,
  Overrun,
  Corrupt,
  FailedStatus,
  Stall,
  Timeout,
  Delay,
  Removal,
  MalformedConnect,
  RejectSample,
  CaptureStatus,
};
enum class ConnectDefect : std::uint8_t { ClaimLength, CertificateByte };
enum class FaultPhase : std::uint8_t { Default, Block, Data, Status };
enum class AimKind : std::uint8_t { Transfer, Command, Vendor };

struct Fault {
  FaultKind kind = FaultKind::Timeout;
  AimKind aim = AimKind::Transfer;
  std::uint64_t transfer = 0;      // AimKind::Transfer: the transfer's number
  std::uint8_t classByte = 0;      // AimKind::Command
  std::uint8_t opcode = 0;
  std::uint8_t request = 0;        // AimKind::Vendor
  std::optional<std::uint16_t> value;
  std::uint32_t occurrence = 1;    // Command and Vendor aims: the Nth one; 0 = every one
  FaultPhase phase = FaultPhase::Default;
  std::uint32_t length = 0;        // ShortRead: bytes delivered at most; Overrun: bytes too many
  std::uint8_t statusByte = 1;     // FailedStatus; RejectSample: the verdict; CaptureStatus: the status
  std::uint32_t detail = 0;        // FailedStatus
  std::uint32_t offset = 0;        // Corrupt
  std::uint8_t byte = 0;           // Corrupt
  std::uint32_t delayMs = 0;       // Delay
  ConnectDefect defect = ConnectDefect::ClaimLength;  // MalformedConnect

  static Fault ShortRead(std::uint32_t bytes) { return Fault{.kind = FaultKind::ShortRead, .length = bytes}; }
  static Fault EmptyRead() { return Fault{.kind = FaultKind::EmptyRead}; }
  static Fault FailedStatus(std::uint8_t status, std::uint32_t detail = 0) {
    return Fault{.kind = FaultKind::FailedStatus, .statusByte = status, .detail = detail};
  }
  static Fault Stall() { return Fault{.kind = FaultKind::Stall}; }
  static Fault Timeout() { return Fault{.kind = FaultKind::Timeout}; }
  static Fault Removal() { return Fault{.kind = FaultKind::Removal}; }
  static Fault Overrun(std::uint32_t extra) { return Fault{.kind = FaultKind::Overrun, .length = extra}; }
  static Fault Corrupt(std::uint32_t at, std::uint8_t value) {
    return Fault{.kind = FaultKind::Corrupt, .offset = at, .byte = value};
  }
  static Fault Delay(std::uint32_t ms) { return Fault{.kind = FaultKind::Delay, .delayMs = ms}; }
  static Fault MalformedConnect(ConnectDefect what) {
    return Fault{.kind = FaultKind::MalformedConnect, .defect = what};
  }
  static Fault RejectSample(std::uint8_t verdict) { return Fault{.kind = FaultKind::RejectSample, .statusByte = verdict}; }
  static Fault CaptureStatus(std::uint8_t status) { return Fault{.kind = FaultKind::CaptureStatus, .statusByte = status}; }

  Fault AtTransfer(std::uint64_t number) const {
    Fault f = *this;
    f.aim = AimKind::Transfer;
    f.transfer = number;
    return f;
  }
  Fault AtCommand(std::uint8_t classByteAsSent, std::uint8_t op, std::uint32_t nth = 1) const {
    Fault f = *this;
    f.aim = AimKind::Command;
    f.classByte = classByteAsSent;
    f.opcode = op;
    f.occurrence = nth;
    return f;
  }
  Fault AtVendor(std::uint8_t bRequest, std::uint32_t nth = 1) const {
    Fault f = *this;
    f.aim = AimKind::Vendor;
    f.request = bRequest;
    f.occurrence = nth;
    return f;
  }
  Fault AtVendorValue(std::uint8_t bRequest, std::uint16_t wValue, std::uint32_t nth = 1) const {
    Fault f = AtVendor(bRequest, nth);
    f.value = wValue;
    return f;
  }
  Fault InPhase(FaultPhase p) const {
    Fault f = *this;
    f.phase = p;
    return f;
  }
};

}  // namespace ferrowyn::sim
