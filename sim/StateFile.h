// The bridge's state file: its device state kept between runs, so the ferrowyn tool can
// enrol in one run and identify in the next.
//
// A text file of "key=value" lines (the keys of StateKeys.h), after a first line naming
// the format and its version: "ferrowyn-bridge-state=1". Blank lines and lines starting
// with '#' are ignored. A file of another version, an unknown key or a bad value is
// refused with the line number and nothing is loaded.
#pragma once

#include <string>
#include <string_view>

#include "sim/BridgeState.h"

namespace ferrowyn::sim {

constexpr int kStateFileVersion = 1;

std::string FormatStateFile(const BridgeState& state);
bool ParseStateFile(std::string_view text, BridgeState& state, std::string& error);

// Writes through a temporary file beside the target and renames it, so a crash leaves the
// old file or the new one, never half of one.
bool SaveStateFile(const std::string& path, const BridgeState& state, std::string& error);
bool LoadStateFile(const std::string& path, BridgeState& state, std::string& error);

}  // namespace ferrowyn::sim
