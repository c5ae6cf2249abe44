// Making the database records and the device's template table agree again, as OpenDatabase
// does: a record and a slot pair when they agree in identity kind, sub-factor and the 32
// identity bytes; this host's slots that no record pairs with are deleted on the device,
// and used records that no slot of this host backs are cleared.
//
// The plan is computed first, from buffers already checked whole, and carried out by the
// caller, which deletes the slots in ascending order and clears the records only when
// every deletion succeeded.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "adapter/storage/DatabaseRecord.h"
#include "adapter/storage/TemplateTable.h"

namespace ferrowyn::storage {

// Up to 255 indices (a table and a database hold at most 255 entries), ascending.
template <class T>
struct IndexList {
  std::array<T, 255> Items{};
  std::size_t Count = 0;
  void Add(T index) { Items[Count++] = index; }
  std::span<const T> View() const { return {Items.data(), Count}; }
};

struct ReconcilePlan {
  std::size_t UsedSlots = 0;  // this host's used slots
  std::size_t UsedRecords = 0;
  IndexList<std::uint8_t> SlotsToDelete;
  IndexList<std::uint32_t> RecordsToClear;
};

ReconcilePlan PlanReconcile(std::span<const DatabaseRecord> records, const TemplateTableView& table);

}  // namespace ferrowyn::storage
