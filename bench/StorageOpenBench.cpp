// The storage adapter's open with its reconciliation, at 10, 100 and 255 slots each used
// by a record of the file, against reading the file and the template table alone.
#include <cstring>
#include <fstream>
#include <string>

#include "adapter/storage/DatabaseRecord.h"
#include "adapter/storage/Reconcile.h"
#include "bench/DriverOnBridge.h"
#include "bench/Enrolled.h"
#include "bench/Figures.h"
#include "bench/Registry.h"
#include "bench/ServiceOnDriver.h"
#include "common/MocIoctl.h"
#include "platform/base/Utf16.h"

namespace ferrowyn::bench {
namespace {

constexpr std::uint8_t kSlotCounts[] = {10, 100, 255};

std::string OpenName(std::uint8_t slots) { return "storage/open_" + std::to_string(slots); }
std::string ReadName(std::uint8_t slots) { return "storage/read_file_and_table_" + std::to_string(slots); }
std::string PlanName(std::uint8_t slots) { return "storage/reconcile_plan_" + std::to_string(slots); }

// Every slot holds an account's template, and the file a record for each: the open finds
// them all paired and changes nothing, so every open does the same work.
sim::BridgeConfig FullBridge(std::uint8_t slots) {
  sim::BridgeConfig config;
  config.state.SetFeature(sim::kFeatureHostBinding, false);
  config.state.SetCapacity(slots);
  for (std::uint8_t i = 0; i < slots; ++i) {
    sim::TemplateSlot& slot = config.state.slots[i];
    slot.inUse = 1;
    slot.identityKind = 0;
    slot.subFactor = static_cast<std::uint8_t>(1 + i % 10);
    const auto sid = AccountSidBytes(i);
    std::copy(sid.begin(), sid.end(), slot.identity.begin());
    slot.finger = 1000 + i;
  }
  return config;
}

std::vector<storage::DatabaseRecord> RecordsFor(std::uint8_t slots) {
  std::vector<storage::DatabaseRecord> records(slots);
  for (std::uint8_t i = 0; i < slots; ++i) {
    storage::DatabaseRecord& record = records[i];
    const auto sid = AccountSidBytes(i);
    record.InUse = 1;
    record.IdentityKind = 0;
    record.SubFactor = static_cast<UCHAR>(1 + i % 10);
    record.IdentityLength = static_cast<UCHAR>(sid.size());
    std::memcpy(record.Identity, sid.data(), sid.size());
    record.OwnerLength = static_cast<UCHAR>(sid.size());
    std::memcpy(record.Owner, sid.data(), sid.size());
  }
  return records;
}

void WriteRecords(const std::filesystem::path& file, std::uint8_t slots) {
  const std::vector<storage::DatabaseRecord> records = RecordsFor(slots);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(records.data()),
             static_cast<std::streamsize>(records.size() * sizeof(storage::DatabaseRecord)));
}

HRESULT OpenDatabase(ServiceOnDriver& stack) {
  HRESULT result = E_FAIL;
  stack.Unit().Run([&] {
    GUID id = stack.DatabaseId();
    result = stack.Pipeline().StorageInterface->OpenDatabase(&stack.Pipeline(), &id, ServiceOnDriver::kDatabasePath, u"");
  });
  return result;
}

HRESULT CloseDatabase(ServiceOnDriver& stack) {
  HRESULT result = E_FAIL;
  stack.Unit().Run([&] { result = stack.Pipeline().StorageInterface->CloseDatabase(&stack.Pipeline()); });
  return result;
}

void Open(benchmark::State& state, std::uint8_t slots) {
  ServiceOnDriver stack(FullBridge(slots), true, [&](const std::filesystem::path& file) { WriteRecords(file, slots); });
  std::uint64_t deletes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Require(CloseDatabase(stack) == S_OK, "the database did not close");
    stack.Bridge().ClearLog();
    state.ResumeTiming();
    Require(OpenDatabase(stack) == S_OK, "the database did not open");
    state.PauseTiming();
    for (const std::string& command : stack.Bridge().CommandSequence()) deletes += command == "05/0F" ? 1 : 0;
    state.ResumeTiming();
  }
  Require(deletes == 0, "the open deleted templates it should have paired");
  std::size_t used = 0;
  for (const sim::TemplateSlot& slot : stack.Bridge().State().slots) used += slot.inUse == 1 ? 1 : 0;
  Require(used == slots, "the open lost templates");
}

// The file read whole through the file stand-in and the table through the driver: the
// input of a reconciliation and nothing else.
void ReadInputs(benchmark::State& state, std::uint8_t slots) {
  ServiceOnDriver stack(FullBridge(slots), true, [&](const std::filesystem::path& file) { WriteRecords(file, slots); });
  const std::string path = text::ToUtf8(ServiceOnDriver::kDatabasePath);
  Bytes file(slots * sizeof(storage::DatabaseRecord));
  Bytes table(slots * sizeof(moc::TemplateSlot));
  for (auto _ : state) {
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD read = 0;
    const BOOL done = ReadFile(handle, file.data(), static_cast<DWORD>(file.size()), &read, nullptr);
    CloseHandle(handle);
    ULONG_PTR information = 0;
    const NTSTATUS status = stack.Driver().Send(IOCTL_MOC_READ_TEMPLATES, {}, table, &information);
    Require(done && read == file.size() && status == STATUS_SUCCESS && information == table.size(),
            "the file or the table was not read whole");
  }
}

// The pairing of the open's reconciliation on its own, on the table the driver delivers.
void Plan(benchmark::State& state, std::uint8_t slots) {
  DriverOnBridge driver(FullBridge(slots));
  Bytes table(slots * sizeof(moc::TemplateSlot));
  ULONG_PTR information = 0;
  Require(driver.Send(IOCTL_MOC_READ_TEMPLATES, {}, table, &information) == STATUS_SUCCESS &&
              information == table.size(),
          "the template table was not read whole");
  const std::vector<storage::DatabaseRecord> records = RecordsFor(slots);
  const storage::TemplateTableView view(table, false, nullptr);
  for (auto _ : state) {
    const storage::ReconcilePlan plan = storage::PlanReconcile(records, view);
    Require(plan.SlotsToDelete.Count == 0 && plan.RecordsToClear.Count == 0, "the plan paired otherwise");
    benchmark::DoNotOptimize(&plan);
  }
}

}  // namespace

void RegisterStorageOpen(Suite& suite) {
  for (const std::uint8_t slots : kSlotCounts) {
    suite.Add(OpenName(slots), [slots](benchmark::State& state) { Open(state, slots); });
    suite.Add(ReadName(slots), [slots](benchmark::State& state) { ReadInputs(state, slots); });
    suite.CpuRatio("storage.open_vs_read_" + std::to_string(slots),
                   "CPU of an open with reconciliation at " + std::to_string(slots) +
                       " slots / reading the file and the template table alone",
                   OpenName(slots), ReadName(slots));
  }
  for (const std::uint8_t slots : kSlotCounts)
    suite.Add(PlanName(slots), [slots](benchmark::State& state) { Plan(state, slots); });
  suite.CpuRatio("storage.reconcile_plan_100_vs_10",
                 "CPU of the reconciliation's pairing at 100 slots / at 10 (10 times the slots)", PlanName(100),
                 PlanName(10));
  suite.CpuRatio("storage.reconcile_plan_255_vs_10",
                 "CPU of the reconciliation's pairing at 255 slots / at 10 (25.5 times the slots)", PlanName(255),
                 PlanName(10));
  suite.CpuRatio("storage.open_255_vs_10", "CPU of the open at 255 slots / at 10 slots (the slots grow 25.5 times)",
                 OpenName(255), OpenName(10));
}

}  // namespace ferrowyn::bench
