// The machine the tool runs the driver on: the simulated bridge behind the device, and the
// host's SMBIOS table.
//
// The bridge is configured by the tool's --bridge KEY=VALUE options (sim/SimOptions.h: its
// state, faults and state file). The device the framework host adds is plugged into it,
// with the hardware IDs a USB device of the bridge's vendor, product and revision ids has.
// The host's SMBIOS table is the machine's own when it can be read, else a table made from
// --smbios-uuid; --smbios chooses otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wdf/FrameworkControl.h"
#include "sim/Bridge.h"
#include "sim/SimOptions.h"

namespace ferrowyn::tool {

struct Options;

// Where the host's SMBIOS table comes from.
enum class SmbiosSource { Auto, Configured, None };

// The UUID of the configured table, in its text order (as "dmidecode -s system-uuid"
// shows it); the host id of a host-bound device reads the same 16 bytes.
inline constexpr std::array<std::uint8_t, 16> kDefaultSmbiosUuid = {0x4F, 0x52, 0x52, 0x4F, 0x57, 0x59, 0x4E, 0x00,
                                                                    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};

// Option handlers for the table in Options.cpp; false with a message.
bool ApplyBridgeOption(Options& options, std::string_view value, std::string& error);
bool ApplySmbiosSource(Options& options, std::string_view value, std::string& error);
bool ApplySmbiosUuid(Options& options, std::string_view value, std::string& error);
// "00112233-4455-6677-8899-aabbccddeeff" or 32 hex digits.
std::optional<std::array<std::uint8_t, 16>> ParseUuid(std::string_view text);

// The help text of the bridge's KEY=VALUE options.
std::string BridgeOptionsHelp();

// "USB\VID_xxxx&PID_yyyy&REV_zzzz" and "USB\VID_xxxx&PID_yyyy" for the bridge's ids.
std::vector<std::u16string> BridgeHardwareIds(const sim::BridgeState& state);

// Sets the host's SMBIOS table as the options say.
void ConfigureHostSmbios(const Options& options);

// The bridge of one run: made from the options with their faults armed; at the end of the
// run its state goes back to the state file, when one was named.
// True once a run's bridge state could not be saved to its state file.
bool BridgeStateLost();
// True once a run's bridge saw a breach of the protocol (the end-of-run report names it,
// with the faults that never took effect).
bool BridgeBreached();

class BridgeRun {
 public:
  explicit BridgeRun(const sim::SimOptions& options);
  ~BridgeRun();
  BridgeRun(const BridgeRun&) = delete;
  BridgeRun& operator=(const BridgeRun&) = delete;

  // The device the framework host adds: plugged into the bridge, with its hardware IDs.
  wdf::DeviceConfig DeviceConfig() const;
  // Saves the state now (the destructor does it too, once); false with a message.
  bool Save(std::string& error);
  sim::Bridge& Bridge() const { return *bridge_; }

 private:
  std::shared_ptr<sim::Bridge> bridge_;
  std::string stateFile_;
  bool saved_ = false;
};

}  // namespace ferrowyn::tool
