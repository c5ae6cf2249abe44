// Local time (see SystemTime.h).
#include "platform/win32/SystemTime.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace ferrowyn::win32 {
namespace {

// Answers local time from a fixed value when one is set, and otherwise from the system clock
// converted to the local zone. The fixed value and its lock are shared by all threads.
std::mutex& FixedLock() {
  static std::mutex lock;
  return lock;
}

std::optional<SYSTEMTIME>& Fixed() {
  static std::optional<SYSTEMTIME> fixed;
  return fixed;
}

}  // namespace

void SetFixedLocalTime(std::optional<SYSTEMTIME> time) {
  std::lock_guard guard(FixedLock());
  Fixed() = time;
}

}  // namespace ferrowyn::win32

void GetLocalTime(LPSYSTEMTIME systemTime) {
  if (systemTime == nullptr) return;
  {
    std::lock_guard guard(ferrowyn::win32::FixedLock());
    // The fixed value is copied out as it stands, with no range check, while the lock is still
    // held.
    if (const auto& fixed = ferrowyn::win32::Fixed()) {
      *systemTime = *fixed;
      return;
    }
  }
  // One reading supplies both seconds and milliseconds, so they belong to the same instant.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  systemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
  systemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
  systemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  systemTime->wDay = static_cast<WORD>(local.tm_mday);
  systemTime->wHour = static_cast<WORD>(local.tm_hour);
  systemTime->wMinute = static_cast<WORD>(local.tm_min);
  systemTime->wSecond = static_cast<WORD>(local.tm_sec);
  // The remainder is negative for a clock before 1970: -250 becomes 750.
  systemTime->wMilliseconds = static_cast<WORD>(milliseconds < 0 ? milliseconds + 1000 : milliseconds);
}
