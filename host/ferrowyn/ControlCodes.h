// The names of the control codes, for the tool's command line and its output.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/base/WinTypes.h"

namespace ferrowyn::tool {

struct ControlCodeName {
  std::string_view name;
  ULONG code;
};

// Every public and private control code, in code order.
std::span<const ControlCodeName> ControlCodeNames();
// A code given by name (IOCTL_MOC_GET_VERSION_INFO, case-insensitive) or as a number
// (0x00443088 or decimal).
std::optional<ULONG> ParseControlCode(std::string_view text);

}  // namespace ferrowyn::tool
