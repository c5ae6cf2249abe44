// The bridge and the host's SMBIOS table for one run of the tool.
#include "host/ferrowyn/BridgeOptions.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/ferrowyn/Hex.h"
#include "host/ferrowyn/Options.h"
#include "platform/base/Utf16.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemConfig.h"
#include "sim/StateFile.h"

namespace ferrowyn::tool {
namespace {

// The SMBIOS version of the configured table: from 2.6 on the UUID's first three fields
// are stored little-endian.
constexpr std::uint8_t kTableMajor = 2;
// Version 2.8 lies past 2.6, so the byte order StoredUuid produces is the right one; an older
// version here would need the UUID unswapped.
constexpr std::uint8_t kTableMinor = 8;

// Reverses the 4-, 2- and 2-byte fields and keeps the last eight bytes:
// 00112233-4455-6677-8899-... is stored as 33 22 11 00 55 44 77 66 88 99 and so on.
std::array<std::uint8_t, 16> StoredUuid(const std::array<std::uint8_t, 16>& uuid) {
  return {uuid[3], uuid[2], uuid[1], uuid[0], uuid[5], uuid[4], uuid[7], uuid[6],
          uuid[8], uuid[9], uuid[10], uuid[11], uuid[12], uuid[13], uuid[14], uuid[15]};
}

}  // namespace

bool ApplyBridgeOption(Options& options, std::string_view value, std::string& error) {
  return sim::ApplySimOption(value, options.bridge, error);
}

// The match is exact and case-sensitive; a refused value leaves the earlier choice in place.
bool ApplySmbiosSource(Options& options, std::string_view value, std::string& error) {
  if (value == "auto") options.smbiosSource = SmbiosSource::Auto;
  else if (value == "configured") options.smbiosSource = SmbiosSource::Configured;
  else if (value == "none") options.smbiosSource = SmbiosSource::None;
  else {
    error = "--smbios wants auto, configured or none";
    return false;
  }
  return true;
}

bool ApplySmbiosUuid(Options& options, std::string_view value, std::string& error) {
  const auto uuid = ParseUuid(value);
  if (!uuid) {
    error = "--smbios-uuid wants 32 hex digits, as in 00112233-4455-6677-8899-aabbccddeeff";
    return false;
  }
  // Kept in the order it was typed; ConfigureHostSmbios swaps the fields when it builds the table.
  options.smbiosUuid = *uuid;
  return true;
}

std::optional<std::array<std::uint8_t, 16>> ParseUuid(std::string_view text) {
  const auto bytes = ParseHex(text);
  // Requiring exactly 16 bytes makes the fixed-size copy below valid.
  if (!bytes || bytes->size() != 16) return std::nullopt;
  std::array<std::uint8_t, 16> uuid{};
  std::memcpy(uuid.data(), bytes->data(), uuid.size());
  return uuid;
}

std::string BridgeOptionsHelp() { return "\n" + sim::SimOptionsHelp(); }

// The more specific ID, with the revision, comes first. Values are padded to four digits, so 0x1C
// becomes 001C, and the longer ID then takes 30 characters of its 64-byte buffer.
std::vector<std::u16string> BridgeHardwareIds(const sim::BridgeState& state) {
  char full[64];
  char plain[64];
  std::snprintf(full, sizeof full, "USB\\VID_%04X&PID_%04X&REV_%04X", state.vendorId, state.productId, state.revision);
  std::snprintf(plain, sizeof plain, "USB\\VID_%04X&PID_%04X", state.vendorId, state.productId);
  return {text::FromUtf8(full), text::FromUtf8(plain)};
}

void ConfigureHostSmbios(const Options& options) {
  if (options.smbiosSource == SmbiosSource::None) {
    win32::SetNoSmbiosTable();
    return;
  }
  if (options.smbiosSource == SmbiosSource::Auto) {
    win32::UseKernelSmbiosTable();
    // Without a readable kernel table, Auto falls through to the configured one, so the host still
    // has a UUID.
    if (win32::SmbiosTable()) return;
  }
  const win32::smbios::Structure structures[] = {
      win32::smbios::SystemInformation(StoredUuid(options.smbiosUuid), "Ferrowyn", "Simulated host", "1.0", "0001"),
      win32::smbios::EndOfTable()};
  win32::SetSmbiosTable(kTableMajor, kTableMinor, win32::smbios::BuildStructureTable(structures));
}

BridgeRun::BridgeRun(const sim::SimOptions& options)
    : bridge_(std::make_shared<sim::Bridge>(options.config)), stateFile_(options.stateFile) {
  // Faults go in during construction, before DeviceConfig can hand the bridge to a driver, so they
  // are in place for the first transfer.
  for (const sim::Fault& fault : options.faults) bridge_->Inject(fault);
}

namespace {
// Process-wide because a destructor cannot return a result. Nothing clears these flags, so one bad
// run marks the process even if later runs are fine.
std::atomic<bool> stateLost{false};
std::atomic<bool> breached{false};

// The end-of-run report: the breaches of the protocol the bridge saw and the faults that
// never took effect, one line each; only what there is.
void ReportRun(sim::Bridge& bridge) {
  const std::string audit = bridge.Audit();
  std::size_t lines = 0;
  // Counts lines by stepping past each newline: for "a\nb\n" start goes 0, 2, 4 and lines ends at
  // 2. The text must end in a newline for start to reach its size.
  for (std::size_t start = 0; start < audit.size(); ++lines) start = audit.find('\n', start) + 1;
  if (lines != 0) {
    breached = true;
    std::printf("bridge-violations=%zu\n", lines);
    for (std::size_t start = 0; start < audit.size();) {
      const std::size_t end = audit.find('\n', start);
      std::printf("bridge-violation: %s\n", audit.substr(start, end - start).c_str());
      start = end + 1;
    }
  }
  // Faults that never fired are printed but do not set breached.
  const std::vector<std::string> unfired = bridge.UnfiredFaultReport();
  if (!unfired.empty()) std::printf("bridge-unfired-faults=%zu\n", unfired.size());
  for (const std::string& line : unfired) std::printf("bridge-unfired-fault: %s\n", line.c_str());
  // Flushed here so the report is out before the destructor may write a save error to stderr.
  std::fflush(stdout);
}

}  // namespace

// Meaningful once the BridgeRun is destroyed, since its destructor sets the flag; the same goes
// for BridgeBreached.
bool BridgeStateLost() { return stateLost.load(); }
bool BridgeBreached() { return breached.load(); }

BridgeRun::~BridgeRun() {
  ReportRun(*bridge_);
  std::string error;
  if (!Save(error)) {
    stateLost = true;
    std::fprintf(stderr, "ferrowyn: %s\n", error.c_str());
  }
}

wdf::DeviceConfig BridgeRun::DeviceConfig() const {
  wdf::DeviceConfig config;
  config.hardwareIds = BridgeHardwareIds(bridge_->State());
  // Shares ownership, so the bridge stays alive as long as either the run or the configuration
  // holds it.
  config.usb = bridge_;
  return config;
}

bool BridgeRun::Save(std::string& error) {
  if (stateFile_.empty() || saved_) return true;
  // Set before the attempt, so the file is written at most once: after an explicit Save the
  // destructor does not try again, and a failure is reported only to that first caller.
  saved_ = true;
  if (sim::SaveStateFile(stateFile_, bridge_->State(), error)) return true;
  error = "bridge state not saved to " + stateFile_ + ": " + error;
  return false;
}

}  // namespace ferrowyn::tool
