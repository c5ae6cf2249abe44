// The stand-in clock behind Sleep, GetTickCount64, every wait time-out and the idle timer.
//
// By default it is the OS's monotonic clock. Tests may run it faster (a scale of 20 makes a
// 5000 ms wait take 250 ms of real time) so long waits of the driver stay short; every
// stand-in converts its milliseconds through here, so all waits scale together. The scale
// starts from FERROWYN_CLOCK_SCALE (a positive number) when set; a change of scale never
// makes the clock jump or run backwards.
#pragma once

#include <chrono>
#include <cstdint>

namespace ferrowyn::clock {

// Virtual milliseconds per real millisecond (1 = real time); not positive means 1.
void SetScale(double scale);
double Scale();
// Milliseconds of the stand-in clock since the process started.
std::uint64_t NowMs();
// Real duration of a virtual interval.
std::chrono::nanoseconds ToReal(std::uint64_t virtualMs);

}  // namespace ferrowyn::clock
