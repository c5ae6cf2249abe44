// The reconciliation plan (see Reconcile.h).
#include "adapter/storage/Reconcile.h"

#include <algorithm>

namespace ferrowyn::storage {

ReconcilePlan PlanReconcile(std::span<const DatabaseRecord> records, const TemplateTableView& table) {
  ReconcilePlan plan;
  std::array<bool, 255> recordPaired{};
  const std::size_t recordCount = std::min(records.size(), recordPaired.size());
  const std::size_t slots = std::min(table.SlotCount(), std::size_t{255});
  for (std::size_t s = 0; s < slots; ++s) {
    if (!table.IsOwn(s)) continue;
    ++plan.UsedSlots;
    bool slotPaired = false;
    // Every record takes part, used or free: a free record is all zero and pairs only
    // with a slot whose kind, sub-factor and identity are all zero.
    for (std::size_t r = 0; r < recordCount; ++r) {
      if (table.Describes(s, records[r])) {
        slotPaired = true;
        recordPaired[r] = true;
      }
    }
    if (!slotPaired) plan.SlotsToDelete.Add(static_cast<std::uint8_t>(s));
  }
  for (std::size_t r = 0; r < recordCount; ++r) {
    if (!IsUsed(records[r])) continue;
    ++plan.UsedRecords;
    if (!recordPaired[r]) plan.RecordsToClear.Add(static_cast<std::uint32_t>(r));
  }
  return plan;
}

}  // namespace ferrowyn::storage
