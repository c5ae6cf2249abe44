// The debugger output capture and the local time of the stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/win32/DebugOutput.h"
#include "platform/win32/SystemTime.h"

namespace {

// Strings passed to OutputDebugStringA land in one list that DebugOutputLines reads back, so each
// capture test clears the list first and again at the end, and counts only its own lines. A null
// pointer adds no entry, and a trailing newline is kept as written.
TEST(DebugOutput, KeepsEveryStringInOrder) {
  ferrowyn::win32::ClearDebugOutput();
  OutputDebugStringA("one\n");
  OutputDebugStringA("two");
  OutputDebugStringA(nullptr);
  EXPECT_EQ(ferrowyn::win32::DebugOutputLines(), (std::vector<std::string>{"one\n", "two"}));
  ferrowyn::win32::ClearDebugOutput();
  EXPECT_TRUE(ferrowyn::win32::DebugOutputLines().empty());
}

TEST(DebugOutput, ConcurrentWritersLoseNothing) {
  ferrowyn::win32::ClearDebugOutput();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) OutputDebugStringA("line");
    });
  }
  for (auto& thread : threads) thread.join();
  // The count is read after the joins: 4 threads with 200 calls each must leave exactly 800
  // entries.
  EXPECT_EQ(ferrowyn::win32::DebugOutputLines().size(), 800u);
  ferrowyn::win32::ClearDebugOutput();
}

TEST(LocalTime, FixedTimeIsAnsweredUntilCleared) {
  const SYSTEMTIME fixed{2024, 2, 4, 29, 23, 59, 58, 7};
  ferrowyn::win32::SetFixedLocalTime(fixed);
  SYSTEMTIME time{};
  GetLocalTime(&time);
  EXPECT_EQ(std::memcmp(&time, &fixed, sizeof time), 0);
  // Passing nullopt goes back to the running clock, so only ranges can be checked from here on.
  ferrowyn::win32::SetFixedLocalTime(std::nullopt);
  GetLocalTime(&time);
  EXPECT_GE(time.wYear, 1970);
  EXPECT_TRUE(time.wMonth >= 1 && time.wMonth <= 12);
  EXPECT_TRUE(time.wDay >= 1 && time.wDay <= 31);
  EXPECT_LT(time.wHour, 24);
  EXPECT_LT(time.wMinute, 60);
  // 60 is allowed because a leap second may be reported.
  EXPECT_LE(time.wSecond, 60);
  EXPECT_LT(time.wMilliseconds, 1000);
  EXPECT_LT(time.wDayOfWeek, 7);
}

}  // namespace
