// Local time of the stand-in: SYSTEMTIME and GetLocalTime.
//
// GetLocalTime reads the OS's real-time clock in the local time zone. Tests that assert
// formatted times fix the value the stand-in answers with SetFixedLocalTime.
#pragma once

#include <optional>

#include "platform/base/WinTypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1..12
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);
using LPSYSTEMTIME = SYSTEMTIME*;

void GetLocalTime(LPSYSTEMTIME systemTime);

namespace ferrowyn::win32 {

// While set, GetLocalTime answers this value; std::nullopt returns to the clock.
void SetFixedLocalTime(std::optional<SYSTEMTIME> time);

}  // namespace ferrowyn::win32
