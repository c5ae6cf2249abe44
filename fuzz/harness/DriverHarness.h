// The driver linked into a fuzz target, brought up under the framework host on a USB
// backend (the simulated bridge, or a wrapper around it) with a client handle on its device
// interface, and requests sent as a client sends them.
//
// Every request is checked as the client sees it: it completes (a request still pending
// after a while is cancelled, and must then complete), it reports no more bytes than the
// client's buffer holds, and no byte around the client's buffer changes. A breach stops the
// process, so the fuzzer records the input.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/framework/FrameworkHost.h"
#include "platform/usb/UsbBackend.h"
#include "platform/wdf/FrameworkControl.h"
#include "sim/Bridge.h"

namespace ferrowyn::fuzzing {

struct Completion {
  NTSTATUS status = 0;
  ULONG_PTR information = 0;
  std::vector<std::uint8_t> output;
};

// Once per process: a file root of its own (paths a request names stay below it), the
// driver's trace off, and a fast stand-in clock so the driver's long waits stay short.
void PrepareProcess();

// The bridge of a run: plain or host-bound, two samples per enrolment.
ferrowyn::sim::BridgeConfig BridgeFor(bool hostBound);

// Stops the process with a message; the fuzzer keeps the input that led here.
[[noreturn]] void Breach(const char* what);
inline void Require(bool condition, const char* what) {
  if (!condition) Breach(what);
}

// The bridge saw no breach of its protocol; else the breaches are printed and the process stops.
void RequireNoViolations(const ferrowyn::sim::Bridge& bridge);

class DriverOnBridge {
 public:
  DriverOnBridge() = default;
  DriverOnBridge(const DriverOnBridge&) = delete;
  DriverOnBridge& operator=(const DriverOnBridge&) = delete;
  ~DriverOnBridge() { Remove(); }

  // Brings the device up on `usb` with the hardware IDs of `state`; false when bring-up
  // fails (the device answered badly, for instance). The device is held in D0.
  bool BringUp(std::shared_ptr<ferrowyn::usb::UsbBackend> usb, const ferrowyn::sim::BridgeState& state);
  // A secure connection with a fresh host; true when the driver's session is secure after it.
  bool ConnectSecurely();
  Completion Send(ULONG ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength);
  // The client handle on the device interface.
  HANDLE Client() const { return client_; }
  // Closes the handle and removes the device; the driver's threads must end.
  void Remove();

 private:
  ferrowyn::host::FrameworkHost host_;
  HANDLE client_ = INVALID_HANDLE_VALUE;
  bool started_ = false;
  bool heldD0_ = false;
};

// The codes of the control-code table, for targets that pick one by a byte.
std::span<const ULONG> TableCodes();

}  // namespace ferrowyn::fuzzing
