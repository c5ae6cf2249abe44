// The reconciliation plan (see Reconcile.h).
//
// Pairing is by equal keys (kind, sub-factor, the 32 identity bytes): the records are sorted
// by key once and each slot finds every record of its key by a binary search, so the plan
// costs (slots + records) log records instead of slots x records.
#include "adapter/storage/Reconcile.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace ferrowyn::storage {
namespace {

struct PairingKey {
  UCHAR kind;
  UCHAR subFactor;
  const UCHAR* identity;  // kIdentityWidth bytes
};

bool operator<(const PairingKey& a, const PairingKey& b) {
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.subFactor != b.subFactor) return a.subFactor < b.subFactor;
  return std::memcmp(a.identity, b.identity, kIdentityWidth) < 0;
}

PairingKey KeyOf(const DatabaseRecord& record) { return {record.IdentityKind, record.SubFactor, record.Identity}; }

// Orders record indices by their records' keys, and compares them with a slot's key.
struct ByKey {
  std::span<const DatabaseRecord> records;
  bool operator()(std::uint8_t a, std::uint8_t b) const { return KeyOf(records[a]) < KeyOf(records[b]); }
  bool operator()(std::uint8_t a, const PairingKey& key) const { return KeyOf(records[a]) < key; }
  bool operator()(const PairingKey& key, std::uint8_t b) const { return key < KeyOf(records[b]); }
};

}  // namespace

ReconcilePlan PlanReconcile(std::span<const DatabaseRecord> records, const TemplateTableView& table) {
  ReconcilePlan plan;
  std::array<bool, 255> recordPaired{};
  const std::size_t recordCount = std::min(records.size(), recordPaired.size());
  const std::size_t slots = std::min(table.SlotCount(), std::size_t{255});

  // Every record takes part, used or free: a free record is all zero and pairs only with a
  // slot whose kind, sub-factor and identity are all zero.
  std::array<std::uint8_t, 255> byKey{};
  std::iota(byKey.begin(), byKey.begin() + static_cast<std::ptrdiff_t>(recordCount), std::uint8_t{0});
  const auto sorted = std::span(byKey).first(recordCount);
  const ByKey byKeyOrder{records};
  std::sort(sorted.begin(), sorted.end(), byKeyOrder);

  for (std::size_t s = 0; s < slots; ++s) {
    if (!table.IsOwn(s)) continue;
    ++plan.UsedSlots;
    const PairingKey slotKey{table.Kind(s), table.SubFactor(s), table.Identity(s)};
    const auto [first, last] = std::equal_range(sorted.begin(), sorted.end(), slotKey, byKeyOrder);
    if (first == last) {
      plan.SlotsToDelete.Add(static_cast<std::uint8_t>(s));
      continue;
    }
    for (auto r = first; r != last; ++r) recordPaired[*r] = true;
  }
  for (std::size_t r = 0; r < recordCount; ++r) {
    if (!IsUsed(records[r])) continue;
    ++plan.UsedRecords;
    if (!recordPaired[r]) plan.RecordsToClear.Add(static_cast<std::uint32_t>(r));
  }
  return plan;
}

}  // namespace ferrowyn::storage
