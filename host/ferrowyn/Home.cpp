// The tool's home, its bridge state and the default account.
#include "host/ferrowyn/Home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/win32/PathMap.h"
#include "sim/SimOptions.h"

namespace ferrowyn::tool {
namespace {

constexpr char kBridgeStateName[] = "bridge.state";
constexpr char kRootName[] = "root";

// The demo keeps no state of its own: each of its steps is a command with a home and goes through
// this test itself.
bool KeepsState(const std::string& command) { return command != "demo" && command != "help"; }

// An existing folder is accepted and gets the owner-only mode as well; parents created on the way
// keep their default mode.
bool MakeOwnerOnlyFolder(const std::filesystem::path& folder, std::string& error) {
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  if (failed || !std::filesystem::is_directory(folder)) {
    error = "cannot make the folder " + folder.string();
    return false;
  }
  ::chmod(folder.c_str(), S_IRWXU);
  return true;
}

// FNV-1a, enough to spread a machine id over three sub-authorities.
std::uint64_t Fnv(const std::string& text, std::uint64_t seed) {
  // The seed changes the starting value, so one text gives a different hash for each part of the
  // SID.
  std::uint64_t hash = 0xcbf29ce484222325ull ^ seed;
  for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
  return hash;
}

void AppendLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  // Lowest byte first, as a SID stores its sub-authorities: 21 becomes 15 00 00 00 in hex.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::filesystem::path DefaultHome() {
  // An empty variable counts as unset, here and for HOME; with neither, the home is below the
  // current folder.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0')
    return std::filesystem::path(state) / "ferrowyn";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr && *home != '\0' ? home : ".") / ".local" / "state" / "ferrowyn";
}

bool LoadHomeBridgeState(Options& options, const std::optional<std::string>& home, bool stateFileGiven,
                         std::string& error) {
  if (!KeepsState(options.command)) return true;
  // Set before the state file is considered, because EnterHome needs the home even when the
  // bridge's state is kept elsewhere. An empty --home is an error and does not fall back to the
  // default.
  options.home = home ? *home : DefaultHome().string();
  if (options.home.empty()) {
    error = "--home wants a folder";
    return false;
  }
  if (stateFileGiven) return true;
  // Goes through the same KEY=VALUE handler as a --bridge option.
  const std::string option = "state-file=" + (std::filesystem::path(options.home) / kBridgeStateName).string();
  if (sim::ApplySimOption(option, options.bridge, error)) return true;
  error = "the home's bridge state: " + error;
  return false;
}

bool ApplyMainJobDefaults(Options& options, const std::string& usage, std::string& error) {
  const std::string& command = options.command;
  if (command == "enroll" && options.finger == 0xFF) {
    error = "usage: ferrowyn " + usage;
    return false;
  }
  if (command == "delete" && options.all && !options.account.empty()) {
    error = "usage: ferrowyn " + usage;
    return false;
  }
  // RunDatabase treats every operand other than create as erase, so this check keeps a mistyped
  // word from erasing the database. It needs at least one operand to be present.
  if (command == "db" && options.operands.front() != "create" && options.operands.front() != "erase") {
    error = "usage: ferrowyn " + usage;
    return false;
  }
  if (command == "db" && options.purge && options.operands.front() != "create") {
    error = "--purge applies to db create";
    return false;
  }
  // Other commands, and delete with --all, keep an empty account as it is.
  const bool ownAccount = command == "enroll" || command == "verify" || (command == "delete" && !options.all);
  if (ownAccount && options.account.empty()) options.account = UserAccountSid();
  return true;
}

// Must run before a command maps a Windows path, since it sets the folder those paths lie below.
bool EnterHome(const Options& options, std::string& error) {
  if (!KeepsState(options.command) || options.home.empty()) return true;
  const std::filesystem::path home(options.home);
  if (!MakeOwnerOnlyFolder(home, error) || !MakeOwnerOnlyFolder(home / kRootName, error)) return false;
  win32::SetFileRoot(home / kRootName);
  return true;
}

std::vector<std::uint8_t> UserAccountSid() {
  std::ifstream in("/etc/machine-id");
  // The whole text is hashed, line end included; trimming it would give the user another SID, and
  // earlier enrolments would no longer belong to it.
  std::string machine((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (machine.empty()) machine = "ferrowyn";
  // Revision 1, five sub-authorities, authority 5 (NT), then 21, a, b, c and the RID.
  std::vector<std::uint8_t> sid = {1, 5, 0, 0, 0, 0, 0, 5};
  // The count byte above promises five sub-authorities, so exactly five are appended, 28 bytes in
  // all.
  AppendLe32(sid, 21);
  for (std::uint64_t part = 1; part <= 3; ++part) AppendLe32(sid, static_cast<std::uint32_t>(Fnv(machine, part)));
  // User id 1000 gives the last number 2000, so users of one machine get different SIDs.
  AppendLe32(sid, 1000u + static_cast<std::uint32_t>(::getuid()));
  return sid;
}

}  // namespace ferrowyn::tool
