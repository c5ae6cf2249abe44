// Fuzz target: the device's answers. The simulated bridge runs the protocol as usual, but
// each of its answers on the IN pipe (data and status phases) and each vendor control read
// (the information blocks) may be replaced by the fuzzer: left as it is, overwritten with
// the fuzzer's bytes, cut short, or failed with a transfer status. The driver is brought up
// on it and asked for an identification, the template table, a capture, the slots-full
// check, a secure connection and a secure identification. Whatever the device says, every
// request completes within the client's buffers and the driver's threads end at removal.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/MocIoctl.h"
#include "fuzz/harness/DriverHarness.h"
#include "fuzz/harness/FuzzInput.h"
#include "sim/Bridge.h"
#include "tests/support/CaptureParameters.h"

using ferrowyn::fuzzing::FuzzInput;
using ferrowyn::fuzzing::Require;
using ferrowyn::usb::TransferResult;

namespace {

constexpr std::uint8_t kVendorIn = 0x80;  // bmRequestType bit of a device-to-host request

// The bridge with the fuzzer's say over what it answers.
class FuzzedAnswers final : public ferrowyn::usb::UsbBackend {
 public:
  FuzzedAnswers(std::shared_ptr<ferrowyn::sim::Bridge> bridge, std::span<const std::uint8_t> bytes)
      : bridge_(std::move(bridge)), in_(bytes) {}

  ferrowyn::usb::DeviceDescriptor Descriptor() override { return bridge_->Descriptor(); }
  TransferResult ControlTransfer(const ferrowyn::usb::SetupPacket& setup, std::span<std::uint8_t> data,
                                 ULONG timeoutMs) override {
    const TransferResult result = bridge_->ControlTransfer(setup, data, timeoutMs);
    return (setup.requestType & kVendorIn) != 0 ? Rewrite(data, result) : result;
  }
  TransferResult BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data, ULONG timeoutMs) override {
    return bridge_->BulkWrite(endpoint, data, timeoutMs);
  }
  TransferResult BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> data, ULONG timeoutMs) override {
    return Rewrite(data, bridge_->BulkRead(endpoint, data, timeoutMs));
  }
  NTSTATUS ResetPipe(std::uint8_t endpoint) override { return bridge_->ResetPipe(endpoint); }
  void Suspend() override { bridge_->Suspend(); }
  void Resume() override { bridge_->Resume(); }

 private:
  TransferResult Rewrite(std::span<std::uint8_t> data, TransferResult result) {
    std::lock_guard guard(lock_);
    if (in_.Empty()) return result;
    switch (in_.U8() & 0x07) {
      case 1: {  // the fuzzer's bytes, as many as it gives up to the buffer's size
        const auto given = in_.Take(std::min<std::size_t>(in_.U16(), data.size()));
        std::copy(given.begin(), given.end(), data.begin());
        return {STATUS_SUCCESS, static_cast<ULONG>(given.size())};
      }
      case 2: {  // the device's answer, cut short
        const ULONG bytes = result.bytes == 0 ? 0 : in_.U16() % (result.bytes + 1);
        return {result.status, bytes};
      }
      case 3: {  // one byte of the answer changed
        if (result.bytes > 0) data[in_.U16() % result.bytes] = in_.U8();
        return result;
      }
      case 4:
        return {STATUS_IO_TIMEOUT, 0};
      case 5:
        return {STATUS_UNSUCCESSFUL, 0};
      default:
        return result;
    }
  }

  std::shared_ptr<ferrowyn::sim::Bridge> bridge_;
  std::mutex lock_;
  FuzzInput in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzInput in({bytes, size});
  const std::uint8_t mode = in.U8();
  const ferrowyn::sim::BridgeConfig config = ferrowyn::fuzzing::BridgeFor((mode & 1) != 0);
  auto bridge = std::make_shared<ferrowyn::sim::Bridge>(config);
  auto answers = std::make_shared<FuzzedAnswers>(bridge, in.Rest());
  ferrowyn::fuzzing::DriverOnBridge driver;
  if (driver.BringUp(answers, config.state)) {
    driver.Send(IOCTL_MOC_IDENTIFY, {}, 42);
    driver.Send(IOCTL_MOC_READ_TEMPLATES, {}, 350);
    bridge->PlaceFinger();
    driver.Send(IOCTL_BIOMETRIC_CAPTURE_DATA, ferrowyn::testing::AcceptedCaptureParameters(2), 161);
    bridge->LiftFinger();
    driver.Send(IOCTL_MOC_CHECK_SLOTS_FULL, {}, 1);
    if (driver.ConnectSecurely()) driver.Send(IOCTL_MOC_IDENTIFY, std::vector<std::uint8_t>(32, 0x11), 74);
  }
  driver.Remove();
  return 0;
}
