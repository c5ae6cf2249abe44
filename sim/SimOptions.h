// The bridge options of the ferrowyn tool: "key=value" strings that configure the simulated
// bridge, name its state file and arm its faults. The tool passes each option it was given
// for the bridge; SimOptionsHelp() is the text it shows for them.
//
// Options apply in order. "state-file=PATH" loads PATH at that point when it exists (a
// missing file is a fresh device), so options after it change the loaded state; the tool
// saves the bridge's state back to PATH at the end of the run (SaveStateFile).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/BridgeFault.h"
#include "sim/BridgeState.h"
#include "sim/secure/TestCredentials.h"

namespace ferrowyn::sim {

struct SimOptions {
  // The bridge presents the first built-in model certificate unless told otherwise.
  BridgeConfig config{{}, {}, {}, TestModelCredentials(0)};
  std::string stateFile;     // empty: the state is not kept
  std::vector<Fault> faults;  // to Inject into the bridge before the run
  Finger finger;             // the finger the tool places when it touches the sensor
};

// One option; on failure `options` is unchanged and `error` says what is wrong.
bool ApplySimOption(std::string_view option, SimOptions& options, std::string& error);
// Every option in order; stops at the first bad one.
bool ParseSimOptions(std::span<const std::string> options, SimOptions& parsed, std::string& error);
// "short:4@45/0D#2.data" and the like, as the fault option takes it.
bool ParseFault(std::string_view text, Fault& fault, std::string& error);
// "default", "unknown", "slot:N" or a finger number, as the finger option takes it.
bool ParseFinger(std::string_view text, Finger& finger);

std::string SimOptionsHelp();

}  // namespace ferrowyn::sim
