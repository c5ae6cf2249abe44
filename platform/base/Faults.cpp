// Registry of armed faults, shared by every stand-in of the process.
#include "platform/base/Faults.h"

#include <map>
#include <mutex>

namespace ferrowyn::faults {
namespace {

struct Entry {
  Fault fault;
  bool armed = false;
  std::uint64_t uses = 0;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, Entry, std::less<>>& Table() {
  // Built on first use, so it is ready even for calls made during static initialisation.
  // std::less<> lets find take a string_view without making a string. Callers hold Lock() while
  // they use the table.
  static std::map<std::string, Entry, std::less<>> table;
  return table;
}

}  // namespace

void Arm(std::string_view call, Fault fault) {
  std::lock_guard guard(Lock());
  auto& entry = Table()[std::string(call)];
  entry.fault = fault;
  entry.armed = true;
}

void Disarm(std::string_view call) {
  std::lock_guard guard(Lock());
  auto it = Table().find(call);
  // The entry itself stays, so its use count survives.
  if (it != Table().end()) it->second.armed = false;
}

void DisarmAll() {
  std::lock_guard guard(Lock());
  for (auto& [name, entry] : Table()) entry.armed = false;
}

// Unarmed uses are counted too. With skip 2 and count 1, uses one and two pass, the third returns
// the value and disarms, and the fourth passes.
std::optional<std::int64_t> Fail(std::string_view call) {
  std::lock_guard guard(Lock());
  auto it = Table().find(call);
  if (it == Table().end()) it = Table().emplace(std::string(call), Entry{}).first;
  Entry& entry = it->second;
  ++entry.uses;
  if (!entry.armed) return std::nullopt;
  if (entry.fault.skip > 0) {
    --entry.fault.skip;
    return std::nullopt;
  }
  // A count of 1 disarms instead of dropping to 0, because 0 means failing without end and matches
  // neither branch.
  if (entry.fault.count == 1) entry.armed = false;
  else if (entry.fault.count > 1) --entry.fault.count;
  return entry.fault.value;
}

std::uint64_t Uses(std::string_view call) {
  std::lock_guard guard(Lock());
  auto it = Table().find(call);
  return it == Table().end() ? 0 : it->second.uses;
}

std::vector<std::pair<std::string, std::uint64_t>> AllUses() {
  std::lock_guard guard(Lock());
  std::vector<std::pair<std::string, std::uint64_t>> uses;
  for (const auto& [name, entry] : Table()) uses.emplace_back(name, entry.uses);
  return uses;
}

}  // namespace ferrowyn::faults
