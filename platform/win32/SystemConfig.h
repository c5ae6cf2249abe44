// The host's configuration of the machine the deliverables run on, in one place: what
// Linux has no answer for (OS version, console session and its lock state), the SMBIOS
// table when the host or a test sets one, and the events the system would send (display
// state, console control). Hosts set it up before they load a deliverable; tests set it
// per case and call ResetSystemConfig between cases. Every function is thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/win32/ConsoleCtrl.h"
#include "platform/win32/FirmwareTable.h"
#include "platform/win32/OsVersion.h"
#include "platform/win32/PowerNotify.h"
#include "platform/win32/WtsSession.h"

namespace ferrowyn::win32 {

// --- OS version (GetVersionExW) ---
struct OsVersionConfig {
  DWORD majorVersion = 10;
  DWORD minorVersion = 0;
  DWORD buildNumber = 22631;
  DWORD platformId = VER_PLATFORM_WIN32_NT;
  std::u16string csdVersion;  // cut to 127 characters in the record
};
void SetOsVersion(const OsVersionConfig& version);
OsVersionConfig OsVersion();

// --- Console session (WTS*) ---
// Default: session 1 at the console, unlocked. WTS_NO_CONSOLE_SESSION: none attached.
void SetConsoleSession(DWORD sessionId);
DWORD ConsoleSession();
// The SessionFlags the query reports: WTS_SESSIONSTATE_LOCK, _UNLOCK, _UNKNOWN or any value.
void SetConsoleLockState(DWORD state);
DWORD ConsoleLockState();

// How a successful WTSSessionInfoEx query answers (its failure is the fault
// "WTSQuerySessionInformationW"). NoBuffer: TRUE with a null buffer (and a byte count that
// claims a record). ZeroBytes: TRUE with a buffer that must still be freed and 0 bytes.
// OtherLevel: a record of the given level whose data is all zero.
enum class WtsQueryAnswer { Normal, NoBuffer, ZeroBytes, OtherLevel };
void SetWtsQueryAnswer(WtsQueryAnswer answer, DWORD level = 2);

// --- SMBIOS table (GetSystemFirmwareTable 'RSMB') ---
// A table in RawSMBIOSData form, given verbatim (header included, so its Length may lie).
void SetSmbiosTable(std::vector<std::uint8_t> rawTable);
// A table from its version and structure table; Length is the table's size.
void SetSmbiosTable(std::uint8_t major, std::uint8_t minor, std::span<const std::uint8_t> structureTable);
// The machine has no SMBIOS table.
void SetNoSmbiosTable();
// Back to the kernel's DMI tables, in the given folder (default /sys/firmware/dmi/tables).
void UseKernelSmbiosTable(const std::filesystem::path& folder = "/sys/firmware/dmi/tables");
// The RawSMBIOSData the machine has now, or std::nullopt.
std::optional<std::vector<std::uint8_t>> SmbiosTable();

// --- Events the system would send ---
// Sends the console display state (0 off, 1 on, 2 dimmed; any byte goes) as a DWORD of
// GUID_CONSOLE_DISPLAY_STATE data, or with std::nullopt a notification without a setting,
// to every registration for it. Returns once their callbacks have returned; the result
// is the number of callbacks that ran.
std::size_t RaiseDisplayState(std::optional<std::uint8_t> state);

struct ConsoleCtrlOutcome {
  std::size_t handlersCalled = 0;
  PHANDLER_ROUTINE handledBy = nullptr;  // the handler that returned TRUE, if any
};
// Sends a console control event (CTRL_*_EVENT) to the handler list and waits for the
// answer.
ConsoleCtrlOutcome RaiseConsoleCtrl(DWORD ctrlType);

// Back to the defaults above and to the kernel's SMBIOS tables; drops every power
// registration and console handler still in place (after a delivery in flight), so one
// test's leftovers never reach the next.
void ResetSystemConfig();

}  // namespace ferrowyn::win32
