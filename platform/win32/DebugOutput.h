// The debugger output of the stand-in: OutputDebugStringA.
//
// There is no debugger to receive the text, so every string is kept in memory, in order,
// for tests to read (the oldest are dropped beyond a few thousand), and echoed to
// standard error when FERROWYN_DEBUG_OUTPUT is set to anything but "" or "0".
#pragma once

#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

void OutputDebugStringA(LPCSTR text);

namespace ferrowyn::win32 {

// The strings sent so far, oldest first.
std::vector<std::string> DebugOutputLines();
void ClearDebugOutput();

}  // namespace ferrowyn::win32
