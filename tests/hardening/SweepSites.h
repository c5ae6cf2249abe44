// What the fault sweeps share: the platform calls an operation reaches (from the fault
// registry's use counts), the failure each call gives, and the places on the wire where a
// bridge fault can fall (each command exchange and vendor request, by its occurrence) with
// the kinds of fault the bridge can show there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/Bridge.h"

namespace hardening_test {

using Uses = std::map<std::string, std::uint64_t>;

// Uses of one call failed in turn; later uses go the same paths again.
inline constexpr std::uint64_t kMaxUsesPerCall = 6;

Uses UsesNow();
// The calls used since `before`, with how often.
Uses UsesSince(const Uses& before);
// The failure a stand-in call gives: a framework call its NTSTATUS, a buffer query a
// length of 0, a system call its last error.
std::int64_t FailureValue(const std::string& call);

// The kinds of fault a bridge can show, and the phase a read fault falls on.
std::vector<ferrowyn::sim::Fault> FaultKinds(bool bulkExchange);

struct Aim {
  std::string label;
  bool bulkExchange;
  std::function<ferrowyn::sim::Fault(const ferrowyn::sim::Fault&)> at;
};

// Each command exchange and each vendor request of the bridge's log, by its occurrence.
std::vector<Aim> AimsOf(const ferrowyn::sim::Bridge& bridge);

std::string KindLabel(const ferrowyn::sim::Fault& kind);

}  // namespace hardening_test
