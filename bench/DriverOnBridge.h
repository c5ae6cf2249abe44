// The driver linked into the benchmark program, brought up under the framework host on a
// simulated bridge, with a client handle on its device interface and the device held in D0
// (so the idle time-out never adds a power cycle to what is measured).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "driver/device/CBioDev.h"
#include "host/framework/FrameworkHost.h"
#include "platform/win32/Win32.h"
#include "sim/Bridge.h"

namespace ferrowyn::bench {

using Bytes = std::vector<std::uint8_t>;

class DriverOnBridge {
 public:
  explicit DriverOnBridge(sim::BridgeConfig config = {});
  ~DriverOnBridge();
  DriverOnBridge(const DriverOnBridge&) = delete;
  DriverOnBridge& operator=(const DriverOnBridge&) = delete;

  // One request on the client handle, waited for; the completion status. `output` keeps
  // its size; `information` gets the bytes reported.
  NTSTATUS Send(ULONG ioControlCode, std::span<const std::uint8_t> input, Bytes& output,
                ULONG_PTR* information = nullptr);

  sim::Bridge& Bridge() { return *bridge_; }
  const std::shared_ptr<sim::Bridge>& SharedBridge() const { return bridge_; }
  HANDLE Client() const { return client_; }
  CBioDev& Device() { return *device_; }

 private:
  std::shared_ptr<sim::Bridge> bridge_;
  host::FrameworkHost host_;
  HANDLE client_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
  CBioDev* device_ = nullptr;
};

}  // namespace ferrowyn::bench
