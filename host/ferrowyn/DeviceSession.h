// One run of the tool against the driver: the framework host with the driver brought up,
// and a client handle on its biometric device interface.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/ferrowyn/BridgeOptions.h"
#include "host/ferrowyn/Options.h"
#include "host/framework/FrameworkHost.h"
#include "platform/base/WinTypes.h"

namespace ferrowyn::tool {


// The completion of one control request as the client sees it.
struct Completion {
  NTSTATUS status = STATUS_SUCCESS;  // the completion status the OVERLAPPED carries
  DWORD error = 0;                   // the Win32 error of a failed request, 0 on success
  DWORD information = 0;             // bytes returned
  bool pending = false;              // the overlapped call returned before completion
  std::vector<std::uint8_t> output;  // the bytes returned
};

class DeviceSession {
 public:
  DeviceSession() = default;
  ~DeviceSession();
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  // Sets up the machine (bridge, SMBIOS table), brings the driver up on it and opens the
  // device interface; false with a message.
  bool Open(const Options& options, std::string& error);
  // Sends one control request and waits for its completion.
  Completion Send(ULONG ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength,
                  bool reportPending);

  // The bridge of this run (after Open).
  const sim::Bridge& Bridge() const { return bridge_->Bridge(); }
  sim::Bridge& Bridge() { return bridge_->Bridge(); }

 private:
  // Declared before host_: it outlives the driver, and saves the bridge's state last.
  std::unique_ptr<BridgeRun> bridge_;
  host::FrameworkHost host_;
  HANDLE device_ = INVALID_HANDLE_VALUE;
};

}  // namespace ferrowyn::tool
