// The stand-in clock: the OS's monotonic clock, optionally run faster or slower.
//
// Virtual time is kept as an anchor pair (real instant, virtual milliseconds) so that a
// change of scale never makes it jump or run backwards. The scale starts from
// FERROWYN_CLOCK_SCALE when that holds a positive number, else 1.
#include "platform/win32/Clock.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace ferrowyn::clock {
namespace {

using Real = std::chrono::steady_clock;

// Longest real interval handed out: long enough to mean "for ever", short enough that
// adding it to the current instant cannot overflow.
constexpr double kMaxRealNs = 1e18;

double ScaleFromEnvironment() {
  const char* text = std::getenv("FERROWYN_CLOCK_SCALE");
  if (!text || !*text) return 1.0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return (end && *end == 0 && std::isfinite(value) && value > 0) ? value : 1.0;
}

struct ClockState {
  std::mutex lock;
  double scale = ScaleFromEnvironment();
  Real::time_point realAnchor = Real::now();
  double virtualAnchorMs = 0;

  double VirtualNowMs(Real::time_point now) const {
    const std::chrono::duration<double, std::milli> real = now - realAnchor;
    return virtualAnchorMs + real.count() * scale;
  }
};

ClockState& State() {
  static ClockState* state = new ClockState;
  return *state;
}

}  // namespace

void SetScale(double scale) {
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  const auto now = Real::now();
  state.virtualAnchorMs = state.VirtualNowMs(now);
  state.realAnchor = now;
  state.scale = scale;
}

double Scale() {
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  return state.scale;
}

std::uint64_t NowMs() {
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  return static_cast<std::uint64_t>(state.VirtualNowMs(Real::now()));
}

std::chrono::nanoseconds ToReal(std::uint64_t virtualMs) {
  const double ns = static_cast<double>(virtualMs) * 1e6 / Scale();
  return std::chrono::nanoseconds(static_cast<std::int64_t>(ns < kMaxRealNs ? ns : kMaxRealNs));
}

}  // namespace ferrowyn::clock
