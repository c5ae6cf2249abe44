// The simulated USB fingerprint bridge: a USB backend that speaks the device side of the
// command protocol.
//
// The host writes a 12-byte command block on bulk OUT, then OUT data or reads IN data if
// the block declares it, then reads the 5-byte status block on bulk IN. The bridge checks
// every block field, every length and the order of the phases against its command table,
// answers as the device would, and records each breach as a violation (tests assert none
// at teardown). A new command block while another exchange still has data or status
// outstanding is the breach "interleaved": two exchanges sharing the pipes. A pipe reset
// abandons the exchange in progress. Vendor requests on the default pipe read the
// information blocks (request 7) and erase flash sectors (request 0x33).
//
// The bridge never waits: an IN read that no exchange would answer fails at once with
// STATUS_IO_TIMEOUT. It is thread-safe and serialises single transfers, never exchanges.
//
// The device boots when the bridge is made, at PowerCycle() and at the post-update reboot:
// each boot makes a new firmware key for the secure connection and loses the session keys.
// What a checking host needs of its credentials (model CA and model certificate, model,
// device and firmware public keys, firmware hash) Secure() tells; no secret leaves it.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb/UsbBackend.h"
#include "sim/BridgeFault.h"
#include "sim/BridgeLog.h"
#include "sim/BridgeState.h"
#include "sim/CommandTable.h"
#include "sim/Device.h"

namespace ferrowyn::sim {

// Vendor requests of the default pipe.
constexpr std::uint8_t kRequestDeviceInfo = 7;
constexpr std::uint8_t kRequestEraseFlash = 0x33;

class Bridge final : public usb::UsbBackend {
 public:
  Bridge();
  explicit Bridge(BridgeConfig config);
  explicit Bridge(BridgeState state);

  // The backend, as the USB target stand-in calls it.
  usb::DeviceDescriptor Descriptor() override;
  usb::TransferResult ControlTransfer(const usb::SetupPacket& setup, std::span<std::uint8_t> data,
                                      ULONG timeoutMs) override;
  usb::TransferResult BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data, ULONG timeoutMs) override;
  usb::TransferResult BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> data, ULONG timeoutMs) override;
  NTSTATUS ResetPipe(std::uint8_t endpoint) override;
  void Suspend() override;
  void Resume() override;

  // Device state: a copy, or a change made under the bridge's lock.
  BridgeState State() const;
  void UpdateState(const std::function<void(BridgeState&)>& change);
  DeviceActivity Activity() const;
  // The information block a vendor request 7 answers for this id (false for an unknown id).
  bool InfoBlock(std::uint8_t id, std::array<std::uint8_t, 8>& block) const;

  // The sensor: PlaceFinger() puts the default finger on it; the finger of a template slot,
  // an unknown finger or a numbered one are placed with a Finger (sim/Finger.h).
  void PlaceFinger();
  void PlaceFinger(const Finger& finger);
  void LiftFinger();

  // Power: a boot as at power-up (the exchange in progress and everything volatile dropped,
  // a new firmware key, no session keys). Templates and firmware stay.
  void PowerCycle();
  // The secure connection's public side, and a hook that forgets its session keys.
  SecureFacts Secure() const;
  void ClearSecureSession();

  // Faults. Removal also happens at once with Remove().
  void Inject(const Fault& fault);
  void ClearFaults();
  std::size_t UnfiredFaults() const;
  void Remove();
  bool Removed() const;

  // What crossed the wire.
  std::vector<Transfer> Transfers() const;
  std::uint64_t TransferCount() const;
  std::vector<CommandRecord> Commands() const;
  // The commands in order as "05/13", "45/0D", ...
  std::vector<std::string> CommandSequence() const;
  std::vector<usb::SetupPacket> VendorRequests() const;
  std::vector<Violation> Violations() const;
  // Forgets transfers, commands and violations; the transfer count goes on.
  void ClearLog();

 private:
  enum class Stage : std::uint8_t { Idle, AwaitOut, InData, Status };

  struct ArmedFault {
    Fault fault;
    std::uint32_t seen = 0;  // matching exchanges or requests so far
    bool fired = false;
  };

  // The exchange in progress.
  struct Pending {
    Stage stage = Stage::Idle;
    const CommandShape* shape = nullptr;  // none for an unknown command
    bool runHandler = false;            // false when the device refuses the block
    Exchange exchange;
    std::vector<std::uint8_t> status;   // the status block to send
    std::size_t record = 0;             // index into commands_
    std::vector<Fault> faults;          // faults waiting for a later phase (phase resolved)
  };

  usb::TransferResult Finish(Transfer transfer, NTSTATUS status);
  void Violate(ViolationKind kind, std::string detail);
  // Faults that fall on this transfer, this command block, this phase or this request.
  std::vector<Fault> TransferFaults(std::uint64_t number);
  std::vector<Fault> CommandFaults(std::uint8_t classByte, std::uint8_t opcode);
  std::vector<Fault> PhaseFaults(FaultPhase phase);
  std::vector<Fault> VendorFaults(const usb::SetupPacket& setup);
  bool Matches(ArmedFault& armed);
  // Applies removal, time-out and stall; true (with the status) when the transfer fails.
  bool Failing(const std::vector<Fault>& hits, std::uint8_t endpoint, NTSTATUS& status);
  // As Failing, and a transfer while suspended fails too.
  bool Unavailable(const std::vector<Fault>& hits, std::uint8_t endpoint, NTSTATUS& status);
  usb::TransferResult Unserved(Transfer transfer, const std::vector<Fault>& hits, NTSTATUS failure);
  usb::TransferResult WriteBlock(Transfer transfer, std::span<const std::uint8_t, command_block::kSize> data,
                                 std::vector<Fault> hits);
  usb::TransferResult WriteData(Transfer transfer, std::span<const std::uint8_t> data, std::vector<Fault> hits);
  usb::TransferResult WriteStray(Transfer transfer, std::span<const std::uint8_t> data, const std::vector<Fault>& hits);
  void DeferStatusFaults(const std::vector<Fault>& hits);
  void StartExchange(std::span<const std::uint8_t, command_block::kSize> bytes, std::vector<Fault> faults);
  void Execute();
  void Abandon();
  bool BuildInfoBlock(std::uint8_t id, std::array<std::uint8_t, 8>& block) const;

  mutable std::mutex lock_;
  Device device_;
  UsbShape usb_;
  std::optional<ModelCredentials> model_;
  bool removed_ = false;
  bool outHalted_ = false;
  bool inHalted_ = false;
  Pending pending_;
  std::vector<ArmedFault> faults_;
  std::uint64_t transferCount_ = 0;
  std::vector<Transfer> transfers_;
  std::vector<CommandRecord> commands_;
  std::vector<Violation> violations_;
};

}  // namespace ferrowyn::sim
