// Inside the trace stand-in: turning a message's argument bytes into readable text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

namespace ferrowyn::trace {

using Arguments = std::vector<std::vector<std::uint8_t>>;

// Applies a registered message format (see RegisterMessageFormat) to the arguments.
std::string FormatMessageText(std::string_view format, const Arguments& arguments);
// Each argument as upper-case hex digits, arguments separated by one blank.
std::string HexArguments(const Arguments& arguments);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
std::string GuidText(const GUID& guid);

}  // namespace ferrowyn::trace
