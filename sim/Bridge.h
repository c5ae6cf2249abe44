// The simulated USB fingerprint bridge: a USB backend that speaks the device side of the
// command protocol.
//
// The host writes a 12-byte command block on bulk OUT, then OUT data or reads IN data if
// the block declares it, then reads the 5-byte status block on bulk IN. The bridge checks
// every block field, every length and the order of the phases against its command table,
// answers as the device would, and records each breach as a violation (tests assert none
// at teardown). A new command block while another exchange still has data or status
// outstanding is the breach "interleaved": two exchanges sharing the pipes. A pipe reset
// abandons the exchange in progress; after a failed bulk transfer the host must reset that
// pipe before it goes on. Vendor requests on the default pipe read the information blocks
// (request 7) and erase flash sectors (request 0x33).
//
// The device keeps its state as a real one does and refuses, with its status byte, a
// command its state does not allow; the refusals a correct host never provokes are also
// violations. A test that provokes one on purpose says so first (ExpectViolation), and the
// end-of-run audit reports every other violation, every expectation not met and an
// exchange left unfinished. Clearing the log never forgets a violation.
//
// Time: a transfer that nothing answers takes the time-out the host gave it, on the
// stand-in clock (so a scaled clock makes it short), and fails with STATUS_IO_TIMEOUT; one
// sent without a time-out is a violation and hangs until the device is removed. A delay
// fault holds a transfer the same way. The bridge's lock is never held while it waits, so
// other transfers go on meanwhile. It is thread-safe and serialises single transfers,
// never exchanges.
//
// Removal (a fault, or Remove()) fails every transfer from then on and tells the removal
// handler, through which the framework stand-in runs a surprise removal of the device.
//
// The device boots when the bridge is made, at PowerCycle() and at the post-update reboot:
// each boot makes a new firmware key for the secure connection and loses the session keys.
// What a checking host needs of its credentials (model CA and model certificate, model,
// device and firmware public keys, firmware hash) Secure() tells; no secret leaves it.
#pragma once

#include <condition_variable>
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
  void SetRemovalHandler(std::function<void()> handler) override;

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

  // Faults. A fault that cannot act where it is aimed is refused: false, with the reason
  // in `why` when given. Removal also happens at once with Remove().
  bool Inject(const Fault& fault, std::string* why = nullptr);
  // Whether a fault can act where it is aimed (the test Inject makes first).
  static bool CanAct(const Fault& fault, std::string* why = nullptr);
  void ClearFaults();
  std::size_t UnfiredFaults() const;
  // One line per armed fault that never took effect, and why when the bridge knows.
  std::vector<std::string> UnfiredFaultReport() const;
  void Remove();
  bool Removed() const;

  // What crossed the wire.
  std::vector<Transfer> Transfers() const;
  std::uint64_t TransferCount() const;
  std::vector<CommandRecord> Commands() const;
  // The commands in order as "05/13", "45/0D", ...
  std::vector<std::string> CommandSequence() const;
  std::vector<usb::SetupPacket> VendorRequests() const;
  // Every violation since the bridge was made.
  std::vector<Violation> Violations() const;
  // `count` violations of this kind are provoked on purpose by the test (before or after).
  void ExpectViolation(ViolationKind kind, std::size_t count = 1);
  // The end of a run: an exchange left unfinished on a device still present is a
  // violation. Returns the unexpected violations and the unmet expectations, one per line
  // (empty when the run was clean).
  std::string Audit();
  // Forgets transfers and commands; violations stay, and the transfer count goes on.
  void ClearLog();

 private:
  enum class Stage : std::uint8_t { Idle, AwaitOut, InData, Status };

  struct ArmedFault {
    Fault fault;
    std::uint32_t seen = 0;  // matching exchanges or requests so far
    bool fired = false;
    std::uint32_t hits = 0;    // transfers or exchanges it fell on
    std::uint32_t misses = 0;  // of those, the ones it could not act on
    std::string missed;        // why, the last time
  };

  // What a transfer does once the bridge's lock is released: wait, tell of a removal.
  struct After {
    ULONG timeoutMs = 0;
    bool unanswered = false;  // wait for the time-out, then STATUS_IO_TIMEOUT
    std::uint32_t delayMs = 0;
    bool removal = false;     // the device left the bus during this transfer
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
    bool doomed = false;                // a failed status will end it: the device stays as it was
    std::vector<Fault> deviceFaults;    // faults on the device's answer
  };

  struct Expectation {
    ViolationKind kind;
    std::size_t count;
  };

  usb::TransferResult Finish(Transfer transfer, NTSTATUS status);
  void Violate(ViolationKind kind, std::string detail);
  void MarkRemoved(After& after);
  // Waits as `after` says, with the lock released, and tells of a removal.
  usb::TransferResult Settle(usb::TransferResult result, const After& after);
  // The unanswered transfer: it waits for its time-out (a violation without one).
  usb::TransferResult Unanswered(Transfer transfer, After& after);

  // Faults (BridgeFaults.cpp). Those that fall on this transfer, this command block, this
  // phase or this request; Missed notes a fault that could not act where it fell.
  std::vector<Fault> TransferFaults(std::uint64_t number);
  std::vector<Fault> CommandFaults(std::uint8_t classByte, std::uint8_t opcode);
  std::vector<Fault> PhaseFaults(FaultPhase phase);
  std::vector<Fault> VendorFaults(const usb::SetupPacket& setup);
  bool Matches(ArmedFault& armed);
  void Missed(const Fault& fault, const char* why);
  // A failed status of a transfer-aimed fault on one of the next `transfers` transfers.
  bool StatusFaultAhead(std::size_t transfers) const;
  // Applies removal, time-out, stall and overrun; true (with the status) when the transfer fails.
  bool Failing(const std::vector<Fault>& hits, std::uint8_t endpoint, NTSTATUS& status, After& after);
  // As Failing, and a transfer while suspended fails too.
  bool Unavailable(const std::vector<Fault>& hits, std::uint8_t endpoint, NTSTATUS& status, After& after);
  // Notes the faults of `hits` that cannot act on an OUT transfer.
  void MissOnOut(const std::vector<Fault>& hits);
  static void Hold(const std::vector<Fault>& hits, After& after);
  // What an IN transfer puts on the bus under its read faults, for a buffer of `room` bytes:
  // STATUS_DATA_OVERRUN when the device sends more than fits.
  NTSTATUS OnTheBus(const std::vector<Fault>& hits, std::vector<std::uint8_t>& bytes, std::size_t room);

  // The exchange (BridgeExchange.cpp).
  usb::TransferResult Write(std::uint8_t endpoint, std::span<const std::uint8_t> data, ULONG timeoutMs, After& after);
  usb::TransferResult Read(std::uint8_t endpoint, std::span<std::uint8_t> data, ULONG timeoutMs, After& after);
  usb::TransferResult Control(const usb::SetupPacket& setup, std::span<std::uint8_t> data, ULONG timeoutMs,
                              After& after);
  usb::TransferResult Unserved(Transfer transfer, const std::vector<Fault>& hits, NTSTATUS failure, After& after);
  usb::TransferResult WriteBlock(Transfer transfer, std::span<const std::uint8_t, command_block::kSize> data,
                                 std::vector<Fault> hits, After& after);
  usb::TransferResult WriteData(Transfer transfer, std::span<const std::uint8_t> data, std::vector<Fault> hits,
                                After& after);
  usb::TransferResult WriteStray(Transfer transfer, std::span<const std::uint8_t> data, const std::vector<Fault>& hits,
                                 After& after);
  void DeferStatusFaults(const std::vector<Fault>& hits);
  void StartExchange(std::span<const std::uint8_t, command_block::kSize> bytes, std::vector<Fault> faults,
                     bool doomed);
  bool Framed(const CommandShape* shape, const CommandBlock& block);
  void Execute();
  bool ReplaceHandler(const std::vector<Fault>& faults);
  void ApplyDeviceFaults(const std::vector<Fault>& faults);
  void Abandon();
  // A bulk transfer on `endpoint` that follows a failed one must come after its reset.
  void CheckReset(std::uint8_t endpoint);
  bool BuildInfoBlock(std::uint8_t id, std::array<std::uint8_t, 8>& block) const;

  mutable std::mutex lock_;
  std::condition_variable removedSignal_;
  Device device_;
  UsbShape usb_;
  std::optional<ModelCredentials> model_;
  bool removed_ = false;
  std::function<void()> removalHandler_;
  bool outHalted_ = false;
  bool inHalted_ = false;
  std::optional<std::uint8_t> resetOwed_;  // the pipe whose transfer failed, until its reset
  Pending pending_;
  std::vector<ArmedFault> faults_;
  std::uint64_t transferCount_ = 0;
  std::vector<Transfer> transfers_;
  std::vector<CommandRecord> commands_;
  std::vector<Violation> violations_;
  std::vector<Expectation> expected_;
};

}  // namespace ferrowyn::sim
