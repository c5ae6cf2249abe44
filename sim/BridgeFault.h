// Faults the simulated bridge can be told to show, and where to show them.
//
// A fault is a kind (short or empty read, failed status byte, stall, time-out, removal) and
// an aim: the Nth transfer, the Nth exchange of a command (class byte as sent and opcode),
// or the Nth vendor request of a request number (and optionally a value). An aim at a
// command falls on one phase of that exchange; by default a read fault falls on the data
// phase (the status read when there is no IN data), the others on the command block.
//
// What each kind does to the transfer it falls on:
// - ShortRead(n) / EmptyRead: an IN transfer delivers at most n / 0 bytes and succeeds; the
//   rest of that phase is dropped. On an OUT transfer it does nothing.
// - FailedStatus(byte, detail): the exchange's status block carries them; its data and its
//   effect on the device are as without the fault. Only bulk exchanges have one.
// - Stall: the transfer fails with STATUS_UNSUCCESSFUL and moves nothing, and its endpoint
//   stays halted (every transfer on it fails the same way) until the pipe is reset.
// - Timeout: the transfer fails at once with STATUS_IO_TIMEOUT and moves nothing.
// - Removal: the transfer and every later one fail with STATUS_DEVICE_NOT_CONNECTED.
//
// A fault fires once, or on every matching exchange from the Nth on when occurrence is 0.
#pragma once

#include <cstdint>
#include <optional>

namespace ferrowyn::sim {

enum class FaultKind : std::uint8_t { ShortRead, EmptyRead, FailedStatus, Stall, Timeout, Removal };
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
  std::uint32_t length = 0;        // ShortRead: bytes delivered at most
  std::uint8_t statusByte = 1;     // FailedStatus
  std::uint32_t detail = 0;

  static Fault ShortRead(std::uint32_t bytes) { return Fault{.kind = FaultKind::ShortRead, .length = bytes}; }
  static Fault EmptyRead() { return Fault{.kind = FaultKind::EmptyRead}; }
  static Fault FailedStatus(std::uint8_t status, std::uint32_t detail = 0) {
    return Fault{.kind = FaultKind::FailedStatus, .statusByte = status, .detail = detail};
  }
  static Fault Stall() { return Fault{.kind = FaultKind::Stall}; }
  static Fault Timeout() { return Fault{.kind = FaultKind::Timeout}; }
  static Fault Removal() { return Fault{.kind = FaultKind::Removal}; }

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
