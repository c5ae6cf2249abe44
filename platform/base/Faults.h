// Fault injection for the platform stand-ins.
//
// Any stand-in call can be told to fail: once, at its Nth use, or always, with a value of
// the test's choosing (an NTSTATUS, a Win32 error, ...). A stand-in asks Fail("Name") at
// the top of the call and, when a value comes back, fails with it instead of working.
// Call names are the platform function names ("WdfIoQueueCreate", "CreateEventW").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferrowyn::faults {

struct Fault {
  std::int64_t value = 0;      // the failure the call returns
  std::uint32_t skip = 0;      // uses that pass before the first failure (Nth use = skip N-1)
  std::uint32_t count = 1;     // failures in a row; 0 means every use from then on
};

void Arm(std::string_view call, Fault fault);
void Disarm(std::string_view call);
void DisarmAll();

// The failure value for this use of the call, if one is armed.
std::optional<std::int64_t> Fail(std::string_view call);
// How many times the call was asked so far (armed or not); tests use it to aim at the Nth use.
std::uint64_t Uses(std::string_view call);
// Every call asked so far with its count, by name: a test learns from it which calls an
// operation reaches, to fail each of them in turn.
std::vector<std::pair<std::string, std::uint64_t>> AllUses();

// Disarms everything when it leaves scope, so one test's faults never reach the next.
class Scope {
 public:
  Scope() = default;
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope() { DisarmAll(); }
};

}  // namespace ferrowyn::faults
