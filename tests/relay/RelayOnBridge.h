// The relay against the driver on the simulated bridge: the driver library loaded as the
// service host loads it, a pipeline whose sensor handle is a client handle on the device
// interface, and a sensor context holding the relay made with the built-in table. The
// bridge sits behind a wrapper that can rewrite the data of its connect answer, so a test
// can make the device lie.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "adapter/relay/CMocSecureConnect.h"
#include "adapter/sensor/SensorContext.h"
#include "host/framework/FrameworkHost.h"
#include "sim/Bridge.h"

namespace ferrowyn::testing {

using Bytes = std::vector<std::uint8_t>;

// Forwards everything to the bridge; the IN data of the next answer read of a command
// 45/<opcode> (45/02 the connect answer, 45/04 the reconnect answer, 45/0C the authenticated
// identification) passes through `rewrite` first.
class AnswerRewriter final : public ferrowyn::usb::UsbBackend {
 public:
  explicit AnswerRewriter(std::shared_ptr<ferrowyn::sim::Bridge> bridge) : bridge_(std::move(bridge)) {}
  void Rewrite(std::function<void(std::span<std::uint8_t>)> rewrite, std::uint8_t opcode = 0x02) {
    std::lock_guard guard(lock_);
    rewrite_ = std::move(rewrite);
    opcode_ = opcode;
  }

  ferrowyn::usb::DeviceDescriptor Descriptor() override { return bridge_->Descriptor(); }
  ferrowyn::usb::TransferResult ControlTransfer(const ferrowyn::usb::SetupPacket& setup, std::span<std::uint8_t> data,
                                                ULONG timeoutMs) override {
    return bridge_->ControlTransfer(setup, data, timeoutMs);
  }
  ferrowyn::usb::TransferResult BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                          ULONG timeoutMs) override;
  ferrowyn::usb::TransferResult BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> data,
                                         ULONG timeoutMs) override;
  NTSTATUS ResetPipe(std::uint8_t endpoint) override { return bridge_->ResetPipe(endpoint); }
  void Suspend() override { bridge_->Suspend(); }
  void Resume() override { bridge_->Resume(); }

 private:
  std::shared_ptr<ferrowyn::sim::Bridge> bridge_;
  std::mutex lock_;
  std::function<void(std::span<std::uint8_t>)> rewrite_;
  std::uint8_t opcode_ = 0x02;
  bool answerNext_ = false;
};

// The host's side of a connect: its key pair and random, and the parameters made of them.
struct HostValues {
  std::array<std::uint8_t, 97> keyPair{};  // public key, then private scalar
  std::array<std::uint8_t, 32> random{};
  Bytes ConnectParameters(USHORT flags = 0, USHORT version = 1) const;
  Bytes ReconnectParameters(USHORT version = 1) const;
};
HostValues NewHost();

class RelayOnBridge : public ::testing::Test {
 protected:
  void TearDown() override;
  // Brings the driver up on a bridge of `config` and makes the relay.
  void Start(ferrowyn::sim::BridgeConfig config);
  HRESULT Connect(Bytes parameters, PWINBIO_SECURE_CONNECTION_DATA& data);
  CMocSecureConnect& Relay() { return *context_.SecureConnect; }
  // The device's connect answer as it crossed the wire, from the bridge's log.
  Bytes LastAnswer() const;
  std::size_t CountOf(const char* command) const;

  std::shared_ptr<ferrowyn::sim::Bridge> bridge_;
  std::shared_ptr<AnswerRewriter> rewriter_;
  ferrowyn::host::FrameworkHost host_;
  WINBIO_PIPELINE pipeline_{};
  SensorContext context_{};
};

}  // namespace ferrowyn::testing
