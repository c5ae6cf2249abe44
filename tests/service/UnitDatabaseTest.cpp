// The unit's database as the service host runs it: opened at configuration, created only
// when the registration asks for it, closed at tear-down, kept by one unit at a time, and
// carried from one unit's life to the next with every template it describes.
#include <cstring>

#include "tests/service/ServiceOnBridge.h"
#include "tests/support/PluggedDevice.h"
#include "tests/support/TempFileRoot.h"

namespace service_test {
namespace {

using ferrowyn::service::BiometricUnit;
using ferrowyn::service::UnitOptions;

// The drive letter becomes a plain folder: under the temporary root this path ends up at
// C/ProgramData/Biometrics/{unit-1}.DAT, which is what file_ names.
constexpr char16_t kPath[] = u"C:/ProgramData/Biometrics/{unit-1}.DAT";

class UnitDatabase : public ServiceOnBridge {
 protected:
  void SetUp() override {
    ServiceOnBridge::SetUp();
    root_.Make("unit-database");
    file_ = root_.Path() / "C" / "ProgramData" / "Biometrics" / "{unit-1}.DAT";
  }
  // The unit is destroyed while the driver beneath it is still up, and the file root is restored
  // last, after everything that may still use the redirected folder.
  void TearDown() override {
    unit_.reset();
    ServiceOnBridge::TearDown();
    root_.Restore();
  }
  // Adds the storage adapter to the engine-only options. With autoCreate false, Configure succeeds
  // only on a database file that already exists.
  static UnitOptions WithStorage(bool autoCreate) {
    UnitOptions options = EngineOnly();
    options.adapters.storage = true;
    options.crossCheckIdentities = false;
    options.database.databaseId = GUID{0x600d, 1, 2, {3}};
    options.database.filePath = kPath;
    options.database.autoCreate = autoCreate;
    return options;
  }
  // Keeps the log lines that begin with "Storage." or "Service.", in call order. Engine lines drop
  // out, while an unexpected service line would still break an exact comparison.
  std::vector<std::string> StorageCalls() const {
    std::vector<std::string> calls;
    for (const std::string& line : unit_->CallLog())
      if (line.rfind("Storage.", 0) == 0 || line.rfind("Service.", 0) == 0) calls.push_back(line);
    return calls;
  }
  // Counts what the simulated device itself holds, independent of the database, so a purge shows
  // here even when the unit reports success.
  std::size_t UsedSlots() const {
    std::size_t used = 0;
    for (const auto& slot : bridge_->State().slots) used += slot.inUse == 1 ? 1 : 0;
    return used;
  }

  ferrowyn::testing::TempFileRoot root_;
  std::filesystem::path file_;
};

// Builds the unit by hand, because StartService also configures and activates it, and here
// Configure has to fail.
TEST_F(UnitDatabase, WithoutAFileAndWithoutAutoCreateNothingIsCreatedOrPurged) {
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(DefaultState());
  ASSERT_NO_FATAL_FAILURE(BringUpDriver(ferrowyn::testing::PluggedDevice(bridge_)));
  std::string error;
  library_ = ferrowyn::service::AdapterLibrary::Load({}, &error);
  ASSERT_NE(library_, nullptr) << error;
  unit_ = std::make_unique<BiometricUnit>(*library_, WithStorage(false));
  ASSERT_EQ(unit_->OpenSensor(), S_OK);
  EXPECT_EQ(unit_->Configure(), WINBIO_E_DATABASE_CANT_FIND);
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_TRUE(std::filesystem::is_directory(file_.parent_path())) << "the registered folder is made";
  // Both fingers of the default state survive: a database that cannot be found must not cost the
  // device its templates.
  EXPECT_EQ(UsedSlots(), 2u);
  EXPECT_EQ(unit_->TearDown(), S_OK);
}

TEST_F(UnitDatabase, AutoCreateMakesTheDatabaseAndTearDownClosesIt) {
  ASSERT_NO_FATAL_FAILURE(StartService(DefaultState(), WithStorage(true)));
  // The file has its 1240 bytes straight after creation, before any record is stored.
  EXPECT_EQ(std::filesystem::file_size(file_), 10u * 124u);
  ASSERT_EQ(unit_->Deactivate(), S_OK);
  ASSERT_EQ(unit_->TearDown(), S_OK);
  // The first open fails with WINBIO_E_DATABASE_CANT_FIND (0x80098015), which leads to the create
  // and a second open. On the way down the pipeline is cleaned up before the database closes, and
  // the adapter detaches last.
  const std::vector<std::string> expected = {
      "Storage.Attach = 0x00000000",         "Storage.QueryExtendedInfo = 0x00000000",
      "Storage.PipelineInit = 0x00000000",   "Storage.OpenDatabase = 0x80098015",
      "Storage.CreateDatabase = 0x00000000", "Storage.OpenDatabase = 0x00000000",
      "Storage.Activate = 0x00000000",       "Storage.Deactivate = 0x00000000",
      "Storage.PipelineCleanup = 0x00000000", "Storage.CloseDatabase = 0x00000000",
      "Storage.Detach = 0x00000000"};
  EXPECT_EQ(StorageCalls(), expected);
}

TEST_F(UnitDatabase, OneFileServesOneUnitAtATime) {
  ASSERT_NO_FATAL_FAILURE(StartService(DefaultState(), WithStorage(true)));
  const auto before = std::filesystem::last_write_time(file_);
  // Auto-create is on deliberately: a file in use must give a sharing violation and not be taken
  // for a missing one and created anew. The unchanged write time confirms it.
  UnitOptions second = WithStorage(true);
  second.database.filePath = u"c:\\programdata\\BIOMETRICS\\{UNIT-1}.dat";  // the same file to Windows
  BiometricUnit other(*library_, second);
  ASSERT_EQ(other.OpenSensor(), S_OK);
  EXPECT_EQ(other.Configure(), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(other.TearDown(), S_OK);
  EXPECT_EQ(std::filesystem::last_write_time(file_), before);

  ASSERT_EQ(unit_->Deactivate(), S_OK);
  ASSERT_EQ(unit_->TearDown(), S_OK);
  // Without auto-create this unit can only open the file the first one left behind.
  BiometricUnit next(*library_, WithStorage(false));
  ASSERT_EQ(next.OpenSensor(), S_OK);
  EXPECT_EQ(next.Configure(), S_OK) << "free again once the first unit is down";
  EXPECT_EQ(next.TearDown(), S_OK);
}

TEST_F(UnitDatabase, RecordsAndTemplatesCarryOverToTheNextUnit) {
  ASSERT_NO_FATAL_FAILURE(StartService(DefaultState(), WithStorage(true)));
  // The new database purged the device; enrol account 1 again as the engine would.
  ASSERT_NO_FATAL_FAILURE(RestoreAccountEnrolment());
  WINBIO_IDENTITY account = AccountSid(1);
  ASSERT_EQ(unit_->Deactivate(), S_OK);
  ASSERT_EQ(unit_->TearDown(), S_OK);

  BiometricUnit next(*library_, WithStorage(false));
  ASSERT_EQ(next.OpenSensor(), S_OK);
  ASSERT_EQ(next.Configure(), S_OK);
  EXPECT_EQ(UsedSlots(), 1u) << "the reopened database describes the template, so it stays";
  // Starts as a failure, so the test cannot pass if Run never executes the query.
  HRESULT found = E_FAIL;
  next.Run([&] {
    found = next.Pipeline()->StorageInterface->QueryBySubject(next.Pipeline(), &account, kAccountSubFactor);
  });
  EXPECT_EQ(found, S_OK);
  EXPECT_EQ(next.TearDown(), S_OK);
}

}  // namespace
}  // namespace service_test
