// Reading and writing the bridge's state file.
#include "sim/StateFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/StateKeys.h"

namespace ferrowyn::sim {
namespace {

// Converts a BridgeState to text and back, and moves that text to and from disk. Writing takes its
// lines from StateValues and reading feeds them one by one to SetStateValue, so the two must agree
// on keys and order. The line with this key comes first and guards the rest: no other key is
// accepted before its version has matched.
constexpr std::string_view kFormatKey = "ferrowyn-bridge-state";

}  // namespace

std::string FormatStateFile(const BridgeState& state) {
  std::string text = std::string(kFormatKey) + "=" + std::to_string(kStateFileVersion) + "\n";
  for (const auto& [key, value] : StateValues(state)) text += key + "=" + value + "\n";
  return text;
}

bool ParseStateFile(std::string_view text, BridgeState& state, std::string& error) {
  // Parsing starts from a default state, so a key the file omits takes its default and not the
  // caller's current value. The caller's state is replaced only at the end.
  BridgeState parsed;
  bool versioned = false;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank and comment lines are skipped, so the reported number matches what an
    // editor shows.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      error = where + "expected key=value";
      return false;
    }
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (!versioned) {
      if (key != kFormatKey) {
        error = where + "not a bridge state file";
        return false;
      }
      if (value != std::to_string(kStateFileVersion)) {
        error = where + "state file version " + std::string(value) + ", this bridge reads version " +
                std::to_string(kStateFileVersion);
        return false;
      }
      versioned = true;
      continue;
    }
    std::string why;
    switch (SetStateValue(parsed, key, value, why)) {
      case KeyResult::Applied: break;
      case KeyResult::Unknown: error = where + "unknown key " + std::string(key); return false;
      case KeyResult::Bad: error = where + why; return false;
    }
  }
  if (!versioned) {
    error = "empty state file";
    return false;
  }
  state = std::move(parsed);
  return true;
}

bool SaveStateFile(const std::string& path, const BridgeState& state, std::string& error) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << FormatStateFile(state);
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, is still
    // caught by the check below.
    out.close();
    if (!out) {
      error = "cannot write " + temporary;
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path;
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool LoadStateFile(const std::string& path, BridgeState& state, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!ParseStateFile(text.str(), state, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace ferrowyn::sim
