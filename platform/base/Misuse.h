// Misuse of a stand-in (a call Windows leaves undefined or answers with a bug check) stops
// the process with one line naming the family, the call and the fault, as a verifier would,
// so that code that would misbehave on Windows fails its tests here.
#pragma once

#include <cstdarg>

namespace ferrowyn {

[[noreturn]] void StopForMisuse(const char* family, const char* function, const char* format, std::va_list arguments);

}  // namespace ferrowyn
