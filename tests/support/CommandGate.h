// The simulated bridge behind a gate: the command blocks of one command (class byte as
// sent, opcode) wait at the gate while it is closed, so a test can hold a driver thread
// inside a device exchange, with whatever locks it holds there, and line other threads up
// behind it. Each matching block is counted when it arrives and timed (stand-in clock) when
// it passes. Everything else goes straight to the bridge.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/usb/UsbBackend.h"
#include "sim/Bridge.h"

namespace ferrowyn::testing {

class CommandGate final : public ferrowyn::usb::UsbBackend {
 public:
  // Open at first; Close() aims it at a command.
  explicit CommandGate(std::shared_ptr<ferrowyn::sim::Bridge> bridge);

  void Close(std::uint8_t classByte, std::uint8_t opcode);
  void Open();
  // Waits (real time, a generous bound) until `count` matching blocks arrived since the
  // gate was aimed; false on time-out.
  bool WaitForArrivals(std::size_t count);
  std::size_t Arrivals();
  // The stand-in clock's time as each matching block passed the gate.
  std::vector<std::uint64_t> PassTimes();

  ferrowyn::usb::DeviceDescriptor Descriptor() override;
  ferrowyn::usb::TransferResult ControlTransfer(const ferrowyn::usb::SetupPacket& setup, std::span<std::uint8_t> data,
                                                ULONG timeoutMs) override;
  ferrowyn::usb::TransferResult BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                          ULONG timeoutMs) override;
  ferrowyn::usb::TransferResult BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> data, ULONG timeoutMs) override;
  NTSTATUS ResetPipe(std::uint8_t endpoint) override;
  void Suspend() override;
  void Resume() override;
  void SetRemovalHandler(std::function<void()> handler) override { bridge_->SetRemovalHandler(std::move(handler)); }

 private:
  std::shared_ptr<ferrowyn::sim::Bridge> bridge_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool aimed_ = false;
  bool open_ = true;
  std::uint8_t classByte_ = 0;
  std::uint8_t opcode_ = 0;
  std::size_t arrivals_ = 0;
  std::vector<std::uint64_t> passTimes_;
};

}  // namespace ferrowyn::testing
