// The tool's command line, parsed in one place.
//
// The line is `ferrowyn [options] COMMAND [operands] [options]`: options may stand before
// or after the command. Every option is a row of one table (name, value, the commands it
// applies to, help text), and the help text is made from the same table, so an option
// added there (for instance for the bridge) is parsed and documented at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/ferrowyn/BridgeOptions.h"
#include "sim/SimOptions.h"

namespace ferrowyn::tool {

struct Options {
  std::string command;                // "info", "ioctl" or "help"
  std::vector<std::string> operands;  // what follows the command (ioctl: the control code)
  // The driver library (file or folder); empty: FERROWYN_LIBRARY_DIR, else beside the tool.
  std::string library;
  // ioctl
  std::vector<std::uint8_t> input;
  std::size_t outputLength = 0;
  bool overlapped = false;
  std::optional<std::uint32_t> touchDelayMs;  // --touch (SensorTouch.h)
  bool noTouch = false;                       // --touch off
  // The adapter library (file or folder) for the commands that run through the service.
  std::string adapterLibrary;
  // identify, verify
  std::optional<std::uint32_t> timeoutSeconds;  // --timeout: cancel a capture that sees no finger
  std::vector<std::uint8_t> account;            // verify --account: the SID's bytes
  std::uint8_t finger = 0xFF;                   // verify --finger: a sub-factor, 0xFF any
  // enroll, identify: through a verified secure connection; delete --all; db create --purge
  bool secure = false;
  bool all = false;
  bool purge = false;
  // What lasts between runs (Home.h): the bridge's state and the root of Windows paths.
  std::string home;
  // connect
  bool reconnect = false;
  std::string trustAnchorFile;  // --root: DER certificate; empty: the bridge's test root
  // The machine (BridgeOptions.h): the bridge behind the device and the host's SMBIOS table.
  sim::SimOptions bridge;
  SmbiosSource smbiosSource = SmbiosSource::Auto;
  std::array<std::uint8_t, 16> smbiosUuid = kDefaultSmbiosUuid;
};

// False with a message when the line is not understood.
bool ParseCommandLine(int argc, char** argv, Options& options, std::string& error);
std::string HelpText();

}  // namespace ferrowyn::tool
