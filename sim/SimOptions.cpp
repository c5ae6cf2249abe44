// Parsing of the bridge options and their help text.
#include "sim/SimOptions.h"

#include "sim/Bridge.h"

#include <filesystem>

#include "sim/StateFile.h"
#include "sim/StateKeys.h"

namespace ferrowyn::sim {
namespace {

// Turns key=value strings into a SimOptions. ParseSimOptions hands the options in order to
// ApplySimOption, which works on a copy, picks a parser by key, and writes the copy back only when
// that parser succeeds. Keys it does not name itself fall through to SetStateValue, which also
// reads the lines of a state file, so both share syntax and limits for those keys. A fault is
// split at its @ into a kind and an aim; ParseKind must run first, because ParseAim builds on the
// Fault it made.
bool Feature(std::string_view key, std::string_view value, std::uint8_t bit, SimOptions& options, std::string& error) {
  bool on = false;
  if (!ParseSwitch(value, on)) {
    error = std::string(key) + ": expected on or off";
    return false;
  }
  options.config.state.SetFeature(bit, on);
  return true;
}

bool Polls(std::string_view key, std::string_view value, std::uint32_t& polls, std::string& error) {
  std::uint64_t parsed = 0;
  if (!ParseNumber(value, 1000, parsed)) {
    error = std::string(key) + ": expected a number from 0 to 1000";
    return false;
  }
  polls = static_cast<std::uint32_t>(parsed);
  return true;
}

// Takes exactly two hex digits and adds the 0x itself, because ParseNumber would otherwise read
// them as decimal: 45 becomes 0x45, which is 69. Text that already carries a prefix fails the
// length check.
bool ParseHexByte(std::string_view text, std::uint8_t& byte) {
  std::uint64_t value = 0;
  if (text.size() != 2 || !ParseNumber("0x" + std::string(text), 0xFF, value)) return false;
  byte = static_cast<std::uint8_t>(value);
  return true;
}

// "#<n>" or "#every" after an aim.
bool ParseOccurrence(std::string_view text, std::uint32_t& occurrence) {
  // Zero stands for every occurrence, so a typed #0 is refused below; otherwise it would silently
  // mean the same as #every.
  if (text == "every") {
    occurrence = 0;
    return true;
  }
  std::uint64_t value = 0;
  if (!ParseNumber(text, 0xFFFFFFFF, value) || value == 0) return false;
  occurrence = static_cast<std::uint32_t>(value);
  return true;
}

bool ParseKind(std::string_view text, Fault& fault) {
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  const std::string_view arguments = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  std::uint64_t value = 0;
  if (name == "short") {
    if (!ParseNumber(arguments, 0xFFFFFFFF, value)) return false;
    fault = Fault::ShortRead(static_cast<std::uint32_t>(value));
    return true;
  }
  if (name == "status") {
    const std::size_t split = arguments.find(':');
    std::uint64_t detail = 0;
    if (!ParseNumber(arguments.substr(0, split), 0xFF, value) || value == 0) return false;
    if (split != std::string_view::npos && !ParseNumber(arguments.substr(split + 1), 0xFFFFFFFF, detail)) return false;
    fault = Fault::FailedStatus(static_cast<std::uint8_t>(value), static_cast<std::uint32_t>(detail));
    return true;
  }
  if (name == "overrun" || name == "delay" || name == "reject" || name == "capture") {
    const std::uint64_t most = name == "reject" || name == "capture" ? 0xFF : 0xFFFFFFFF;
    if (!ParseNumber(arguments, most, value)) return false;
    const auto number = static_cast<std::uint32_t>(value);
    if (name == "overrun") fault = Fault::Overrun(number);
    if (name == "delay") fault = Fault::Delay(number);
    if (name == "reject") fault = Fault::RejectSample(static_cast<std::uint8_t>(number));
    if (name == "capture") fault = Fault::CaptureStatus(static_cast<std::uint8_t>(number));
    return true;
  }
  if (name == "corrupt") {
    const std::size_t split = arguments.find(':');
    std::uint64_t byte = 0;
    if (split == std::string_view::npos || !ParseNumber(arguments.substr(0, split), 0xFFFF, value) ||
        !ParseNumber(arguments.substr(split + 1), 0xFF, byte))
      return false;
    fault = Fault::Corrupt(static_cast<std::uint32_t>(value), static_cast<std::uint8_t>(byte));
    return true;
  }
  if (name == "malformed") {
    if (arguments != "length" && arguments != "certificate") return false;
    fault = Fault::MalformedConnect(arguments == "length" ? ConnectDefect::ClaimLength : ConnectDefect::CertificateByte);
    return true;
  }
  if (!arguments.empty()) return false;
  if (name == "empty") fault = Fault::EmptyRead();
  else if (name == "stall") fault = Fault::Stall();
  else if (name == "timeout") fault = Fault::Timeout();
  else if (name == "remove") fault = Fault::Removal();
  else return false;
  return true;
}

// Peels the aim from the right: the phase after the dot, then the occurrence after the #, then the
// target. 45/0D#2.data gives phase Data, occurrence 2, class 0x45 and opcode 0x0D. The suffixes
// must come in that order; 45/0D.data#2 fails because data#2 is no phase name. Without a # the
// occurrence is 1.
bool ParseAim(std::string_view text, Fault& fault) {
  std::uint64_t value = 0;
  // A transfer aim returns before the suffixes are split, so its number must run to the end of the
  // text: transfer:5 is accepted, transfer:5#2 is not.
  if (text.starts_with("transfer:")) {
    if (!ParseNumber(text.substr(9), UINT64_MAX, value) || value == 0) return false;
    fault = fault.AtTransfer(value);
    return true;
  }
  std::uint32_t occurrence = 1;
  FaultPhase phase = FaultPhase::Default;
  if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    const std::string_view name = text.substr(dot + 1);
    if (name == "block") phase = FaultPhase::Block;
    else if (name == "data") phase = FaultPhase::Data;
    else if (name == "status") phase = FaultPhase::Status;
    else return false;
    text = text.substr(0, dot);
  }
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    if (!ParseOccurrence(text.substr(hash + 1), occurrence)) return false;
    text = text.substr(0, hash);
  }
  if (text.starts_with("vendor:")) {
    // Vendor aims carry no phase, so a phase suffix is an error here instead of being dropped
    // silently.
    if (phase != FaultPhase::Default) return false;
    text.remove_prefix(7);
    const std::size_t colon = text.find(':');
    if (!ParseNumber(text.substr(0, colon), 0xFF, value)) return false;
    const auto request = static_cast<std::uint8_t>(value);
    // With no second colon the aim names only the request, with one also a 16-bit value:
    // vendor:0x10:0x20#3 passes request 16, value 32 and occurrence 3.
    if (colon == std::string_view::npos) {
      fault = fault.AtVendor(request, occurrence);
      return true;
    }
    if (!ParseNumber(text.substr(colon + 1), 0xFFFF, value)) return false;
    fault = fault.AtVendorValue(request, static_cast<std::uint16_t>(value), occurrence);
    return true;
  }
  std::uint8_t classByte = 0, opcode = 0;
  // The length and slash are checked first, so both substr calls take exactly two characters.
  if (text.size() != 5 || text[2] != '/' || !ParseHexByte(text.substr(0, 2), classByte) ||
      !ParseHexByte(text.substr(3, 2), opcode))
    return false;
  fault = fault.AtCommand(classByte, opcode, occurrence).InPhase(phase);
  return true;
}

}  // namespace

bool ParseFault(std::string_view text, Fault& fault, std::string& error) {
  const std::size_t at = text.find('@');
  Fault parsed;
  if (at == std::string_view::npos || !ParseKind(text.substr(0, at), parsed)) {
    error = "fault: expected <kind>@<aim>, kind short:<n>, empty, overrun:<n>, corrupt:<offset>:<byte>, "
            "status:<byte>[:<detail>], stall, timeout, delay:<ms>, remove, malformed:length|certificate, "
            "reject:<verdict> or capture:<status>";
    return false;
  }
  if (!ParseAim(text.substr(at + 1), parsed)) {
    error = "fault: expected the aim transfer:<n>, <class>/<opcode>[#<n>|#every][.block|.data|.status] "
            "or vendor:<request>[:<value>][#<n>|#every]";
    return false;
  }
  fault = parsed;
  return true;
}

// Number 0 is refused because kNoFinger marks a slot without a recorded finger. slot:300 fails the
// range check of its own branch and then also fails as a plain number, so it ends in the false
// return.
bool ParseFinger(std::string_view text, Finger& finger) {
  std::uint64_t value = 0;
  if (text == "default") {
    finger = Finger{};
  } else if (text == "unknown") {
    finger = Finger::Unknown();
  } else if (text.starts_with("slot:") && ParseNumber(text.substr(5), 0xFF, value)) {
    finger = Finger::OfSlot(static_cast<std::uint8_t>(value));
  } else if (ParseNumber(text, 0xFFFFFFFF, value) && value != kNoFinger) {
    finger = Finger::WithNumber(static_cast<FingerId>(value));
  } else {
    return false;
  }
  return true;
}

bool ApplySimOption(std::string_view option, SimOptions& options, std::string& error) {
  const std::size_t equals = option.find('=');
  if (equals == std::string_view::npos) {
    error = "bridge option \"" + std::string(option) + "\": expected key=value";
    return false;
  }
  const std::string_view key = option.substr(0, equals);
  const std::string_view value = option.substr(equals + 1);
  SimOptions changed = options;
  std::string why;
  bool ok = true;
  if (key == "state-file") {
    changed.stateFile = std::string(value);
    std::error_code ec;
    if (value.empty()) {
      ok = false;
      why = "state-file: expected a path";
    } else if (std::filesystem::exists(changed.stateFile, ec)) {
      ok = LoadStateFile(changed.stateFile, changed.config.state, why);
    }
  } else if (key == "fault") {
    Fault fault;
    ok = ParseFault(value, fault, why) && Bridge::CanAct(fault, &why);
    if (ok) changed.faults.push_back(fault);
  } else if (key == "host-binding") {
    ok = Feature(key, value, kFeatureHostBinding, changed, why);
  } else if (key == "hashed-identity") {
    ok = Feature(key, value, kFeatureHashedIdentity, changed, why);
  } else if (key == "feature-flag2") {
    ok = Feature(key, value, kFeatureFlag2, changed, why);
  } else if (key == "display-mode-commands") {
    ok = Feature(key, value, kFeatureDisplayModeCommands, changed, why);
  } else if (key == "finger") {
    ok = ParseFinger(value, changed.finger);
    if (!ok) why = "finger: expected default, unknown, slot:N or a finger number";
  } else if (key == "model-certificate") {
    std::uint64_t entry = 0;
    if (value == "own") {
      changed.config.model.reset();
    } else if (ParseNumber(value, kTestModelEntries - 1, entry)) {
      changed.config.model = TestModelCredentials(static_cast<std::size_t>(entry));
    } else {
      ok = false;
      why = "model-certificate: expected 0, 1, 2 or own";
    }
  } else if (key == "accept-reconnect-without-keys") {
    ok = ParseSwitch(value, changed.config.behaviour.acceptReconnectWithoutKeys);
    if (!ok) why = "accept-reconnect-without-keys: expected on or off";
  } else if (key == "auto-open-enrolment") {
    ok = ParseSwitch(value, changed.config.behaviour.autoOpenEnrolment);
    if (!ok) why = "auto-open-enrolment: expected on or off";
  } else if (key == "reject-code") {
    std::uint32_t code = 0;
    ok = Polls(key, value, code, why) && code <= 0xFF;
    if (ok) changed.config.behaviour.rejectCode = static_cast<std::uint8_t>(code);
    if (!ok) why = "reject-code: expected a verdict byte";
  } else if (key == "acquire-polls") {
    ok = Polls(key, value, changed.config.behaviour.acquirePolls, why);
  } else if (key == "verify-busy-polls") {
    ok = Polls(key, value, changed.config.behaviour.verifyBusyPolls, why);
  } else {
    switch (SetStateValue(changed.config.state, key, value, why)) {
      case KeyResult::Applied: break;
      case KeyResult::Bad: ok = false; break;
      case KeyResult::Unknown:
        ok = false;
        why = "unknown bridge option \"" + std::string(key) + "\" (see the bridge options in the help)";
        break;
    }
  }
  if (!ok) {
    error = why;
    return false;
  }
  options = std::move(changed);
  return true;
}

bool ParseSimOptions(std::span<const std::string> options, SimOptions& parsed, std::string& error) {
  // Options before the bad one stay applied, so after a false return parsed holds a partial
  // configuration.
  for (const std::string& option : options)
    if (!ApplySimOption(option, parsed, error)) return false;
  return true;
}

std::string SimOptionsHelp() {
  return R"(Bridge options (key=value, applied in order; numbers decimal or 0x-hex):
  state-file=PATH            load the device state from PATH if it exists; it is saved back at the end
  capacity=N                 template slots, 0 to 255 (default 10)
  samples=N                  samples per enrolment, 0 to 254 (default 12; the device reports N + 1)
  host-binding=on|off        templates bound to a host (feature bit 0; 52-byte slot records)
  hashed-identity=on|off     the host hashes secure identities (feature bit 4)
  feature-flag2=on|off       follow-up commands and capture-start waits (feature bit 2)
  display-mode-commands=on|off  display-mode commands (feature bit 3)
  features=BYTE              all feature bits at once (information block 13, byte 0)
  firmware-version=A.B.C.D   firmware version, A most significant (or a 32-bit number; default 2.4.0.7)
  chip-id=N                  chip id of information block 8 (default 0x1a2b)
  vendor-id=N, product-id=N, revision=N   USB ids (default 0x1234, 0x5678, 0x0100)
  traits=N                   USB device traits (default high speed, remote wake)
  protocol-version=MAJOR.MINOR  information block 12 bytes 5 and 6 (default 4.2)
  mode-bits=N                information block 12 byte 4 (default 0x01)
  block11=HEX16, block12-head=HEX8   raw bytes of information block 11 and of block 12 bytes 0 to 3
  rom-mode=on|off            no valid application firmware
  slot=I:USED,KIND,SUBFACTOR,IDENTITY64HEX,HOSTSLOT,HOSTID32HEX[,FINGER]   one template slot
  secure-seed=N              seed of the bridge's model and device keys (default 0x5eed)
  model-certificate=N|own    the built-in model certificate the bridge presents and signs with,
                             entry 0 to 2 of the adapter's test chains (default 0), or its own
  finger=default|unknown|slot:N|NUMBER   the finger placed on the sensor: the default one, one
                             no template holds, the one enrolled in slot N, or a numbered one
  accept-reconnect-without-keys=on|off   a reconnect before any connect succeeds (zero MAC)
  auto-open-enrolment=on|off an enrolment sample with no enrolment open opens one on a free slot
  acquire-polls=N            capture-status polls answering busy after a finger is placed (default 1)
  verify-busy-polls=N        download-status polls answering busy before the verdict (default 2)
  reject-code=N              verdict byte of a sample the device refuses (default 7)
  fault=KIND@AIM             arm a fault; KIND is short:N, empty, overrun:N, corrupt:OFFSET:BYTE,
                             status:BYTE[:DETAIL], stall, timeout, delay:MS, remove,
                             malformed:length|certificate (45/02), reject:VERDICT (45/08) or
                             capture:STATUS (45/06); AIM is transfer:N, CLASS/OPCODE[#N|#every][.block|.data|.status]
                             (hex bytes, e.g. 45/06) or vendor:REQUEST[:VALUE][#N|#every]
)";
}

}  // namespace ferrowyn::sim
