// The option and command tables of the tool, the parser and the help text.
#include "host/ferrowyn/Options.h"

#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>

#include "host/ferrowyn/ControlCodes.h"
#include "host/ferrowyn/Hex.h"
#include "host/ferrowyn/Home.h"
#include "host/ferrowyn/SensorTouch.h"
#include "host/ferrowyn/SidText.h"

namespace ferrowyn::tool {
namespace {

// Parses the tool's command line and builds its help text, both driven by a table of commands and
// a table of options. The parser first splits the words into command, operands and options with
// their values, rejecting unknown options. Once the command is known it checks the operand count
// and whether each option fits the command, then runs the options' apply functions in the order
// given. These write into the caller's Options or fail with a message. Delaying them this way is
// what lets options stand before the command.
constexpr std::size_t kMaxOutputLength = 1 << 20;

struct CommandSpec {
  std::string_view name;
  std::string_view usage;
  std::string_view help;
  // The exact number of operands: ParseCommandLine rejects fewer or more, so RunIoctl and
  // RunFirmware can read operand 0.
  std::size_t operands;
};

constexpr std::array kCommands = {
    CommandSpec{"info", "info",
                "Bring the driver up and print what it answers (sensor attributes, version information,\n"
                "      device parameters, host id) and the information blocks bring-up read from the bridge\n"
                "      (wire_info_block8..13, chip id, protocol version, feature bits).",
                0},
    CommandSpec{"ioctl", "ioctl CODE [--in HEX] [--out N] [--overlapped]",
                "Send one control request and print its completion: status=0x........ (the completion status),\n"
                "      error=N (the Win32 error the client sees, 0 on success), information=N (bytes returned)\n"
                "      and output=HEX (the bytes returned). CODE is a control-code name such as\n"
                "      IOCTL_MOC_GET_VERSION_INFO (see below) or a number (0x00443088).",
                1},
    CommandSpec{"firmware", "firmware FILE",
                "Update the device's firmware from FILE (IOCTL_MOC_UPDATE_FIRMWARE_FILE) and print file=,\n"
                "      status= and updated=1 on success (exit status 1 when the update failed). The device\n"
                "      runs the new firmware from its next start on.",
                1},
    CommandSpec{"templates", "templates",
                "Read the device's template table (IOCTL_MOC_READ_TEMPLATES) and print slots=, record_size=,\n"
                "      used= and one line per slot: slotN=free, or slotN=used with kind=, sub_factor=, identity=\n"
                "      and, on a host-bound device, host_slot= and host_id=.",
                0},
    CommandSpec{"identify", "identify [--secure] [--timeout SECONDS] [--touch MS|off]",
                "Capture a finger through the Biometric Service stand-in (sensor and engine adapters)\n"
                "      and identify it: result=match with account= (the SID) and finger=, or result=no-match,\n"
                "      or result=failed with the failing member's member= and hresult= (exit status 1\n"
                "      unless it matched). The simulated sensor is touched after a short delay. --secure:\n"
                "      authenticated, in a verified secure session (authenticated=1).",
                0},
    CommandSpec{"verify", "verify [--account SID] [--finger N|any] [--timeout SECONDS] [--touch MS|off]",
                "Capture a finger and verify it against the account: result=match with account= and\n"
                "      finger=, or result=no-match, or result=failed as for identify.",
                0},
    CommandSpec{"connect", "connect [--reconnect] [--root FILE]",
                "Set up a secure connection through the sensor adapter and verify the device's answer\n"
                "      (certificate chain to the trust anchor, model and device signatures, session keys,\n"
                "      connect MAC): entry=, model_certificate_size=, firmware_hash= and verified=1, or\n"
                "      verified=0 with failed_check=. --reconnect then also reconnects and checks its MAC.",
                0},
    CommandSpec{"enroll", "enroll [--account SID] --finger N [--secure]",
                "Enrol a finger of the account (default: the account of the user running the tool):\n"
                "      progress on standard error as each sample is taken, a rejected sample shown and taken\n"
                "      again; result=enrolled with account= and finger=, or result=duplicate with the\n"
                "      account= and finger= that own the finger, result=full, or result=failed with member=.",
                0},
    CommandSpec{"list", "list [--account SID]",
                "List the enrolments the database holds: count=, then record= lines with account=,\n"
                "      finger= and kind= (account, secure or guid).",
                0},
    CommandSpec{"delete", "delete [--account SID] [--finger N|any] | delete --all",
                "Delete the account's enrolment of a finger (default: every finger), or --all of them:\n"
                "      result=deleted, or result=failed with hresult=.",
                0},
    CommandSpec{"db", "db create [--purge] | db erase",
                "create: make the unit's database (refused while the device holds templates, which\n"
                "      --purge deletes); erase: delete the database and every template, then make it anew.",
                1},
    CommandSpec{"demo", "demo",
                "Run the whole story on a fresh bridge in a temporary home: enrol, identify, verify,\n"
                "      a duplicate refused, an unknown finger, list, delete, and the same in a secure session.",
                0},
    CommandSpec{"help", "help", "Print this text.", 0},
};

struct OptionSpec {
  std::string_view name;
  std::string_view value;     // empty: the option takes no value
  std::string_view commands;  // the commands it applies to; empty: all
  std::string_view help;
  // Receives the value text, empty for an option without a value, and stores the result in the
  // Options. Returning false ends the parse with the message it set.
  std::function<bool(Options&, std::string_view, std::string&)> apply;
};

// A repeated --in replaces the earlier bytes rather than adding to them, and an empty value gives
// an empty input.
bool ApplyInput(Options& options, std::string_view value, std::string& error) {
  auto bytes = ParseHex(value);
  if (!bytes) {
    error = "--in wants pairs of hex digits, got \"" + std::string(value) + "\"";
    return false;
  }
  options.input = std::move(*bytes);
  return true;
}

bool ApplyOutput(Options& options, std::string_view value, std::string& error) {
  std::size_t length = 0;
  const auto [end, result] = std::from_chars(value.data(), value.data() + value.size(), length);
  // from_chars stops at the first character that is not a digit, so the end test rejects "12x"; a
  // minus sign or an overflowing number sets the error code. The limit itself is allowed: 1048576
  // passes and 1048577 fails.
  if (value.empty() || result != std::errc() || end != value.data() + value.size() || length > kMaxOutputLength) {
    error = "--out wants a byte count from 0 to " + std::to_string(kMaxOutputLength);
    return false;
  }
  options.outputLength = length;
  return true;
}

bool ApplyTimeout(Options& options, std::string_view value, std::string& error) {
  std::uint32_t seconds = 0;
  const auto [end, result] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (value.empty() || result != std::errc() || end != value.data() + value.size() || seconds < 1 || seconds > 3600) {
    error = "--timeout wants seconds from 1 to 3600";
    return false;
  }
  options.timeoutSeconds = seconds;
  return true;
}

bool ApplyAccount(Options& options, std::string_view value, std::string& error) {
  auto sid = ParseSid(value);
  // The identity field holds at most 28 bytes of a SID: an account with up to five sub-authorities.
  if (!sid || sid->size() > 28) {
    error = "--account wants an account SID such as S-1-5-21-1111-2222-3333-1001";
    return false;
  }
  options.account = std::move(*sid);
  return true;
}

bool ApplyFinger(Options& options, std::string_view value, std::string& error) {
  if (value == "any") {
    options.finger = 0xFF;
    return true;
  }
  unsigned finger = 0;
  const auto [end, result] = std::from_chars(value.data(), value.data() + value.size(), finger);
  if (value.empty() || result != std::errc() || end != value.data() + value.size() || finger < 1 || finger > 10) {
    error = "--finger wants a finger from 1 to 10, or any";
    return false;
  }
  options.finger = static_cast<std::uint8_t>(finger);
  return true;
}

const std::vector<OptionSpec>& OptionTable() {
  static const std::vector<OptionSpec> table = {
      {"--library", "PATH", "", "Driver library to load (the file, or its folder). Default: the folder in\n"
                                "      FERROWYN_LIBRARY_DIR, else the tool's own folder.",
       [](Options& o, std::string_view v, std::string&) {
         o.library = std::string(v);
         return true;
       }},
      {"--in", "HEX", "ioctl", "Input buffer, as hex digit pairs (blanks allowed). Default: no input.", ApplyInput},
      {"--out", "N", "ioctl", "Output buffer size in bytes. Default: 0.", ApplyOutput},
      {"--overlapped", "", "ioctl",
       "Send the request overlapped and report pending=1 when it did not complete at once,\n"
       "      then wait for it.",
       [](Options& o, std::string_view, std::string&) {
         o.overlapped = true;
         return true;
       }},
      {"--touch", "MS|off", "ioctl identify verify enroll demo",
       "Touch the simulated sensor with the finger (bridge option finger=, default the default\n"
       "      finger) MS milliseconds after the request is sent: a capture request then completes.\n"
       "      identify and verify touch after 200 ms unless told otherwise; off: no touch.",
       ApplyTouch},
      {"--timeout", "SECONDS", "identify verify enroll",
       "Cancel a capture that sees no finger within SECONDS (1 to 3600). Default: wait.", ApplyTimeout},
      {"--account", "SID", "verify enroll list delete",
       "The account, as S-1-5-21-... Default: the account of the user running the tool.", ApplyAccount},
      {"--finger", "N|any", "verify enroll delete",
       "The finger (sub-factor 1 to 10), or any. Default: any (enroll needs one).",
       ApplyFinger},
      {"--secure", "", "enroll identify",
       "Through a secure connection, verified first: the enrolment is committed under a secure\n"
       "      identifier, the identification is authenticated.",
       [](Options& o, std::string_view, std::string&) {
         o.secure = true;
         return true;
       }},
      {"--all", "", "delete", "Delete every enrolment.",
       [](Options& o, std::string_view, std::string&) {
         o.all = true;
         return true;
       }},
      {"--purge", "", "db", "Let db create delete the templates the device holds.",
       [](Options& o, std::string_view, std::string&) {
         o.purge = true;
         return true;
       }},
      {"--home", "DIR", "info ioctl templates firmware identify verify connect enroll list delete db",
       "Where the unit's state lasts between runs: the bridge's state file and the root of the\n"
       "      Windows paths (database file, secure enrolments). Default:\n"
       "      ${XDG_STATE_HOME:-$HOME/.local/state}/ferrowyn.",
       [](Options& o, std::string_view v, std::string&) {
         o.home = std::string(v);
         return true;
       }},
      {"--reconnect", "", "connect", "After the verified connect, reconnect and check the reconnect's MAC.",
       [](Options& o, std::string_view, std::string&) {
         o.reconnect = true;
         return true;
       }},
      {"--root", "FILE", "connect",
       "The trust anchor the chain must reach (a DER certificate). Default: the simulated\n"
       "      bridge's test root.",
       [](Options& o, std::string_view v, std::string&) {
         o.trustAnchorFile = std::string(v);
         return true;
       }},
      {"--adapter-library", "PATH", "identify verify connect enroll list delete db demo",
       "Adapter library to load (the file, or its folder). Default as for --library.",
       [](Options& o, std::string_view v, std::string&) {
         o.adapterLibrary = std::string(v);
         return true;
       }},
      {"--bridge", "KEY=VALUE", "",
       "Configure the simulated USB bridge the device is plugged into (the bridge options\n"
       "      below; repeat for more keys, they apply in order). The device's hardware IDs\n"
       "      follow the bridge's USB ids.",
       ApplyBridgeOption},
      {"--smbios", "SOURCE", "",
       "The host's SMBIOS table: auto (default: the machine's own when it can be read, else\n"
       "      the configured one), configured (always the configured one) or none (no table: a\n"
       "      host-bound device then does not start).",
       ApplySmbiosSource},
      {"--smbios-uuid", "UUID", "",
       "System UUID of the configured SMBIOS table (SMBIOS 2.8), e.g.\n"
       "      00112233-4455-6677-8899-aabbccddeeff; the host id reads it in this order.\n"
       "      Default: 4F52524F-5759-4E00-8000-000000000001.",
       ApplySmbiosUuid},
      {"--help", "", "", "Print this text.",
       [](Options& o, std::string_view, std::string&) {
         o.command = "help";
         return true;
       }},
  };
  return table;
}

// Exact, case-sensitive match; null for an unknown name. The pointer refers to the constant table
// and needs no release.
const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

// `commands` lists the commands an option applies to, separated by blanks.
bool AppliesTo(const OptionSpec& option, std::string_view command) {
  if (option.commands.empty()) return true;
  std::string_view list = option.commands;
  while (!list.empty()) {
    const std::size_t blank = list.find(' ');
    if (list.substr(0, blank) == command) return true;
    list = blank == std::string_view::npos ? std::string_view{} : list.substr(blank + 1);
  }
  return false;
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, Options& options, std::string& error) {
  std::vector<const OptionSpec*> given;
  std::vector<std::string> values;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word.starts_with("--")) {
      std::string_view value;
      bool hasValue = false;
      if (const auto equals = word.find('='); equals != std::string_view::npos) {
        value = word.substr(equals + 1);
        word = word.substr(0, equals);
        hasValue = true;
      }
      const OptionSpec* option = nullptr;
      for (const OptionSpec& candidate : OptionTable())
        if (candidate.name == word) option = &candidate;
      if (!option) {
        error = "unknown option " + std::string(word);
        return false;
      }
      if (!option->value.empty() && !hasValue) {
        if (i + 1 >= argc) {
          error = std::string(word) + " needs a value (" + std::string(option->value) + ")";
          return false;
        }
        value = argv[++i];
      } else if (option->value.empty() && hasValue) {
        error = std::string(word) + " takes no value";
        return false;
      }
      given.push_back(option);
      values.emplace_back(value);
    } else if (options.command.empty()) {
      options.command = std::string(word);
    } else {
      options.operands.emplace_back(word);
    }
  }
  // --help anywhere wins.
  for (const OptionSpec* option : given)
    if (option->name == "--help") {
      options.command = "help";
      return true;
    }
  if (options.command.empty()) {
    error = "no command given";
    return false;
  }
  const CommandSpec* command = FindCommand(options.command);
  if (!command) {
    error = "unknown command " + options.command;
    return false;
  }
  if (options.operands.size() != command->operands) {
    error = "usage: ferrowyn " + std::string(command->usage);
    return false;
  }
  // The home's bridge state comes first, so the --bridge options given change it.
  std::optional<std::string> home;
  bool stateFileGiven = false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (given[i]->name == "--home") home = values[i];
    if (given[i]->name == "--bridge" && values[i].starts_with("state-file=")) stateFileGiven = true;
  }
  if (!LoadHomeBridgeState(options, home, stateFileGiven, error)) return false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (!AppliesTo(*given[i], options.command)) {
      error = std::string(given[i]->name) + " does not apply to " + options.command;
      return false;
    }
    if (!given[i]->apply(options, values[i], error)) return false;
  }
  return ApplyMainJobDefaults(options, std::string(command->usage), error);
}

std::string HelpText() {
  std::string text =
      "ferrowyn: brings the FerrowynDriver up under the framework host and talks to it\n"
      "through its biometric device interface, as a client would.\n\n"
      "usage: ferrowyn [options] COMMAND [operands] [options]\n\ncommands:\n";
  for (const CommandSpec& command : kCommands) {
    text += "  " + std::string(command.usage) + "\n      " + std::string(command.help) + "\n";
  }
  text += "\noptions:\n";
  for (const OptionSpec& option : OptionTable()) {
    text += "  " + std::string(option.name);
    if (!option.value.empty()) text += " " + std::string(option.value);
    if (!option.commands.empty()) text += "   (" + std::string(option.commands) + ")";
    text += "\n      " + std::string(option.help) + "\n";
  }
  text += BridgeOptionsHelp();
  text += "\ncontrol codes (CODE of ioctl):\n";
  for (const ControlCodeName& code : ControlCodeNames())
    text += "  " + FormatHex32(code.code) + "  " + std::string(code.name) + "\n";
  text +=
      "\nenvironment:\n"
      "  FERROWYN_LIBRARY_DIR   folder of libFerrowynDriver.so (when --library is not given)\n"
      "  FERROWYN_TRACE=1..5    print the driver's trace lines up to that level on standard error\n"
      "\nexit status: 0 when the command ran (for ioctl: whatever the request's completion; for identify\n"
      "and verify: a match; for connect: a verified connection; for enroll: an enrolment; for delete:\n"
      "a deletion; for demo: every step as expected), 1 otherwise or when the driver could not be\n"
      "brought up or the device not opened, or when the bridge saw a breach of the protocol\n"
      "(bridge-violation: lines at the end of the run, with bridge-unfired-fault: lines for faults\n"
      "that never took effect), 2 for a bad command line.\n";
  return text;
}

}  // namespace ferrowyn::tool
