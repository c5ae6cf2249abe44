// The reconciliation's pairing on its own: keys shared by several records or several slots,
// the all-zero free record, keys that differ in one field only, and records given in any
// order, each against the slots to delete and the records to clear.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adapter/storage/Reconcile.h"

namespace storage_test {
namespace {

using ferrowyn::storage::DatabaseRecord;
using ferrowyn::storage::PlanReconcile;
using ferrowyn::storage::TemplateTableView;

// A key: kind, sub-factor and the first identity byte (the rest zero).
struct Key {
  UCHAR kind;
  UCHAR subFactor;
  UCHAR identity;
};

// A used record of a key; a free one is all zero.
DatabaseRecord Record(Key key) {
  DatabaseRecord record{};
  record.InUse = 1;
  record.IdentityKind = key.kind;
  record.SubFactor = key.subFactor;
  record.Identity[0] = key.identity;
  return record;
}

struct Slot {
  UCHAR inUse;
  Key key;
};

struct PlanCase {
  const char* name;
  std::vector<Slot> slots;
  std::vector<DatabaseRecord> records;
  std::vector<std::uint8_t> slotsToDelete;
  std::vector<std::uint32_t> recordsToClear;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class ReconcilePlan : public testing::TestWithParam<PlanCase> {};

TEST_P(ReconcilePlan, PairsEveryRecordAndSlotOfAKey) {
  const PlanCase& c = GetParam();
  std::vector<std::uint8_t> table(c.slots.size() * sizeof(ferrowyn::moc::TemplateSlot));
  for (std::size_t s = 0; s < c.slots.size(); ++s) {
    auto* slot = reinterpret_cast<ferrowyn::moc::TemplateSlot*>(table.data() + s * sizeof(ferrowyn::moc::TemplateSlot));
    slot->InUse = c.slots[s].inUse;
    slot->IdentityKind = c.slots[s].key.kind;
    slot->SubFactor = c.slots[s].key.subFactor;
    std::memset(&slot->Identity, 0, sizeof(slot->Identity));
    reinterpret_cast<UCHAR*>(&slot->Identity)[0] = c.slots[s].key.identity;
  }
  const auto plan = PlanReconcile(c.records, TemplateTableView(table, false, nullptr));
  const auto deleted = plan.SlotsToDelete.View();
  const auto cleared = plan.RecordsToClear.View();
  EXPECT_EQ(std::vector<std::uint8_t>(deleted.begin(), deleted.end()), c.slotsToDelete);
  EXPECT_EQ(std::vector<std::uint32_t>(cleared.begin(), cleared.end()), c.recordsToClear);
}

const DatabaseRecord kFree{};

INSTANTIATE_TEST_SUITE_P(
    Keys, ReconcilePlan,
    testing::Values(
        PlanCase{"TwoRecordsOfOneSlot", {{1, {0, 1, 7}}}, {Record({0, 1, 7}), kFree, Record({0, 1, 7})}, {}, {}},
        PlanCase{"TwoSlotsOfOneRecord", {{1, {2, 3, 9}}, {1, {2, 3, 9}}}, {Record({2, 3, 9})}, {}, {}},
        PlanCase{"FreeRecordPairsWithAnAllZeroSlot", {{1, {0, 0, 0}}, {1, {0, 1, 0}}}, {kFree, kFree}, {1}, {}},
        PlanCase{"EachFieldOfTheKeyCounts",
                 {{1, {0, 1, 5}}, {1, {1, 1, 5}}, {1, {0, 2, 5}}, {1, {0, 1, 6}}},
                 {Record({0, 1, 5}), Record({1, 2, 6}), Record({2, 1, 5})},
                 {1, 2, 3},
                 {1, 2}},
        PlanCase{"RecordsInAnyOrder",
                 {{1, {1, 9, 1}}, {0, {1, 1, 1}}, {1, {0, 1, 1}}, {1, {2, 5, 200}}, {1, {0, 4, 3}}},
                 {Record({2, 5, 200}), Record({0, 4, 4}), kFree, Record({1, 9, 1}), Record({1, 1, 1}),
                  Record({0, 1, 1})},
                 {4},
                 {1, 4}}),
    [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace storage_test
