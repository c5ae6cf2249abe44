// The host's configuration of the machine: one record behind one lock, read by the
// GetVersionExW, WTS and firmware-table stand-ins at each call.
#include <mutex>
#include <variant>

#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemInternals.h"

namespace ferrowyn::win32 {

namespace {

// Keeps the machine's settings in one shared record, where setters replace a value and getters
// return a copy, both under the same lock. The SMBIOS entry stores where the table comes from
// rather than always its bytes, so a kernel table is read when asked for. A reset restores the
// record first and then drops the registered callbacks.
const std::filesystem::path kKernelDmiFolder = "/sys/firmware/dmi/tables";

struct KernelTable {
  std::filesystem::path folder;
};
// A separate alternative, so that having no table differs from a raw table of zero bytes, which is
// still returned as a table.
struct NoTable {};
using SmbiosSource = std::variant<KernelTable, std::vector<std::uint8_t>, NoTable>;

struct Config {
  OsVersionConfig osVersion;
  DWORD consoleSession = 1;
  DWORD consoleLockState = WTS_SESSIONSTATE_UNLOCK;
  detail::WtsAnswerConfig wtsAnswer;
  SmbiosSource smbios = KernelTable{kKernelDmiFolder};
};

std::mutex configLock;

Config& State() {
  static Config* config = new Config;  // outlives every static that might ask at exit
  return *config;
}

}  // namespace

void SetOsVersion(const OsVersionConfig& version) {
  std::lock_guard guard(configLock);
  State().osVersion = version;
}

OsVersionConfig OsVersion() {
  std::lock_guard guard(configLock);
  return State().osVersion;
}

void SetConsoleSession(DWORD sessionId) {
  std::lock_guard guard(configLock);
  State().consoleSession = sessionId;
}

DWORD ConsoleSession() {
  std::lock_guard guard(configLock);
  return State().consoleSession;
}

void SetConsoleLockState(DWORD state) {
  std::lock_guard guard(configLock);
  State().consoleLockState = state;
}

DWORD ConsoleLockState() {
  std::lock_guard guard(configLock);
  return State().consoleLockState;
}

void SetWtsQueryAnswer(WtsQueryAnswer answer, DWORD level) {
  std::lock_guard guard(configLock);
  State().wtsAnswer = {answer, level};
}

void SetSmbiosTable(std::vector<std::uint8_t> rawTable) {
  std::lock_guard guard(configLock);
  State().smbios = std::move(rawTable);
}

void SetSmbiosTable(std::uint8_t major, std::uint8_t minor, std::span<const std::uint8_t> structureTable) {
  // Takes no lock here: the overload it calls does, and std::mutex must not be locked twice by one
  // thread.
  SetSmbiosTable(smbios::BuildRawTable(major, minor, structureTable));
}

void SetNoSmbiosTable() {
  std::lock_guard guard(configLock);
  State().smbios = NoTable{};
}

void UseKernelSmbiosTable(const std::filesystem::path& folder) {
  std::lock_guard guard(configLock);
  State().smbios = KernelTable{folder};
}

std::optional<std::vector<std::uint8_t>> SmbiosTable() {
  SmbiosSource source;
  {
    std::lock_guard guard(configLock);
    // Copied so that the kernel's files are read after the lock is released and other settings
    // stay reachable meanwhile.
    source = State().smbios;
  }
  // Moves out of the local copy only, so the next call finds the same bytes.
  if (auto* raw = std::get_if<std::vector<std::uint8_t>>(&source)) return std::move(*raw);
  if (auto* kernel = std::get_if<KernelTable>(&source)) return detail::ReadKernelSmbiosTable(kernel->folder);
  return std::nullopt;
}

void ResetSystemConfig() {
  {
    std::lock_guard guard(configLock);
    State() = Config{};
  }
  // Runs after the lock is released, because it waits for a delivery in flight whose callback may
  // itself read a setting here.
  detail::DropPowerRegistrations();
  detail::DropConsoleCtrlHandlers();
}

namespace detail {

WtsAnswerConfig WtsAnswer() {
  std::lock_guard guard(configLock);
  return State().wtsAnswer;
}

}  // namespace detail

}  // namespace ferrowyn::win32
