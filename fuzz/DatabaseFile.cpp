// Fuzz target: arbitrary bytes as the host database file given to the storage adapter's
// open and record members. The driver runs on a simulated bridge that holds two templates;
// the adapter attaches, opens the database (which reconciles it with the device), counts
// and walks its records and closes it. Whatever the file holds nothing is read or written
// outside a buffer, and a file the reader does not take as sound costs the device no
// template.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "adapter/storage/DatabaseFile.h"
#include "adapter/storage/DatabaseRecord.h"
#include "adapter/entry/InterfaceTables.h"
#include "adapter/storage/StorageAdapter.h"
#include "fuzz/harness/DriverHarness.h"
#include "platform/win32/PathMap.h"
#include "platform/winbio/WinBioAdapter.h"
#include "sim/Bridge.h"

using ferrowyn::fuzzing::Require;

namespace {

constexpr char kPathNarrow[] = "C:/WinBioDatabases/{fuzz}.DAT";
constexpr char16_t kPath[] = u"C:/WinBioDatabases/{fuzz}.DAT";
constexpr GUID kDatabaseId = {0x1d2c3b4a, 0x5e6f, 0x4a8b, {0x9c, 0x0d, 0x1e, 0x2f, 0x3a, 0x4b, 0x5c, 0x6d}};
constexpr std::size_t kSlots = 10;
constexpr int kMaxWalk = 2 * kSlots;

ferrowyn::sim::BridgeState TwoTemplates() {
  ferrowyn::sim::BridgeState state;
  state.enrollSamples = 2;
  for (const std::size_t slot : {std::size_t{0}, std::size_t{4}}) {
    state.slots[slot].inUse = 1;
    state.slots[slot].subFactor = static_cast<std::uint8_t>(slot + 1);
    state.slots[slot].identity.fill(static_cast<std::uint8_t>(0x11 * (slot + 1)));
  }
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  ferrowyn::fuzzing::PrepareProcess();
  const std::filesystem::path file = ferrowyn::win32::MapPath(kPathNarrow);
  std::filesystem::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    Require(out.good(), "the database file could not be written");
  }
  std::vector<std::uint8_t> records(kSlots * sizeof(ferrowyn::storage::DatabaseRecord));
  const bool sound = ferrowyn::storage::ReadDatabaseFile(kPath, records) == ferrowyn::storage::DatabaseFileRead::Read;

  const ferrowyn::sim::BridgeState state = TwoTemplates();
  auto bridge = std::make_shared<ferrowyn::sim::Bridge>(state);
  {
    ferrowyn::fuzzing::DriverOnBridge driver;
    Require(driver.BringUp(bridge, state), "bring-up failed on a sound bridge");
    WINBIO_PIPELINE pipeline{};
    pipeline.SensorHandle = driver.Client();
    pipeline.EngineHandle = INVALID_HANDLE_VALUE;
    pipeline.StorageHandle = INVALID_HANDLE_VALUE;
    pipeline.StorageInterface = &StorageInterfaceTable;
    Require(StorageAdapterAttach(&pipeline) == S_OK, "the storage adapter did not attach");
    GUID id = kDatabaseId;
    if (SUCCEEDED(StorageAdapterOpenDatabase(&pipeline, &id, kPath, u""))) {
      SIZE_T count = 0;
      StorageAdapterGetRecordCount(&pipeline, &count);
      HRESULT step = StorageAdapterFirstRecord(&pipeline);
      for (int walked = 0; SUCCEEDED(step) && walked < kMaxWalk; ++walked) {
        WINBIO_STORAGE_RECORD record{};
        StorageAdapterGetCurrentRecord(&pipeline, &record);
        step = StorageAdapterNextRecord(&pipeline);
      }
      StorageAdapterCloseDatabase(&pipeline);
    }
    StorageAdapterDetach(&pipeline);
    driver.Remove();
  }
  ferrowyn::fuzzing::RequireNoViolations(*bridge);
  if (!sound) Require(bridge->State().slots == state.slots, "a file not read as sound cost the device a template");
  return 0;
}
