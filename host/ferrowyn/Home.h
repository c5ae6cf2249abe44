// What lasts between runs of the tool: its home folder (--home DIR, by default
// ${XDG_STATE_HOME:-$HOME/.local/state}/ferrowyn) holds the bridge's state file
// (bridge.state), so the device keeps its templates from one run to the next, and the root
// of the Windows paths (root/), below which the unit's database file and the service's map
// of secure enrolments live. A user enrols in one run and identifies in the next.
//
// Accounts are SIDs as text; the default account is a SID of the user running the tool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/ferrowyn/Options.h"

namespace ferrowyn::tool {

std::filesystem::path DefaultHome();

// While parsing: names the home (the given one or the default) and loads its bridge state,
// unless a bridge state file was named or the command keeps no state (demo, help).
bool LoadHomeBridgeState(Options& options, const std::optional<std::string>& home, bool stateFileGiven,
                         std::string& error);
// After parsing: the defaults of the main job's commands (account, finger) and their rules.
bool ApplyMainJobDefaults(Options& options, const std::string& usage, std::string& error);
// Before a command runs: the home and its root exist (owner-only) and the Windows paths map
// below the root. Nothing for a command without a home.
bool EnterHome(const Options& options, std::string& error);

// S-1-5-21-a-b-c-(1000 + uid), with a, b, c taken from the machine's id.
std::vector<std::uint8_t> UserAccountSid();

}  // namespace ferrowyn::tool
