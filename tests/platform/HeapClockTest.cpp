// The process heap (zeroing, faults, foreign heaps) and the scaled stand-in clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/Faults.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Win32.h"

namespace {

TEST(Heap, ZeroMemoryFlagGivesZeroedBlocksThatAreCounted) {
  // Counted against a starting value, since other blocks may already be live: one allocation must
  // raise it by exactly one and the free must bring it back.
  const std::size_t before = ferrowyn::win32::HeapAllocationCount();
  auto* block = static_cast<std::uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 300));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(std::all_of(block, block + 300, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(ferrowyn::win32::HeapAllocationCount(), before + 1);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, block));
  EXPECT_EQ(ferrowyn::win32::HeapAllocationCount(), before);
}

// A failure sets no last error, as on Windows: what the thread had stays.
TEST(Heap, FaultAndForeignHeapFailWithoutALastError) {
  ferrowyn::faults::Scope faults;
  ferrowyn::faults::Arm("HeapAlloc", {ERROR_NOT_ENOUGH_MEMORY});
  SetLastError(12345);
  EXPECT_EQ(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 16), nullptr);
  EXPECT_EQ(GetLastError(), 12345u);

  int notAHeap = 0;
  EXPECT_EQ(HeapAlloc(&notAHeap, 0, 16), nullptr);
  EXPECT_EQ(GetLastError(), 12345u);
}

class ScaledClock : public ::testing::Test {
 protected:
  // The scale is global to the process, so it goes back to real time even when a test stops early.
  void TearDown() override { ferrowyn::clock::SetScale(1.0); }
};

TEST_F(ScaledClock, SleepAndWaitsRunInVirtualTime) {
  ferrowyn::clock::SetScale(1000);
  const ULONGLONG before = GetTickCount64();
  // At scale 1000 this takes about one real millisecond, and the 60000 ms wait below about 60.
  Sleep(1000);
  EXPECT_GE(GetTickCount64(), before + 1000);

  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 60000), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST_F(ScaledClock, ChangingTheScaleNeverTurnsTimeBack) {
  ferrowyn::clock::SetScale(1000);
  Sleep(500);
  // Read at the fast scale; a clock that merely multiplied elapsed real time by the current scale
  // would jump back once the scale drops to 1.
  const std::uint64_t fast = ferrowyn::clock::NowMs();
  ferrowyn::clock::SetScale(1.0);
  EXPECT_GE(ferrowyn::clock::NowMs(), fast);
  ferrowyn::clock::SetScale(-3);
  EXPECT_EQ(ferrowyn::clock::Scale(), 1.0) << "a scale that is not positive means real time";
}

}  // namespace
