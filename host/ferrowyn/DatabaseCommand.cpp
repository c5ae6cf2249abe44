// `ferrowyn db create [--purge]` and `ferrowyn db erase`: the unit's database in the home.
//
// create makes the database when the unit has none (refused while the device holds
// templates that it would delete, unless --purge) and prints result=created, or
// result=exists. erase deletes the database file and every template of this host, then
// makes the database anew: result=erased.
#include <cstdio>

#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/HresultText.h"
#include "host/ferrowyn/MainJob.h"
#include "host/ferrowyn/UnitDatabase.h"

namespace ferrowyn::tool {
namespace {

int Create(const Options& options) {
  MainJobRun run(options);
  if (!run.Open(true, options.purge)) return 1;
  std::printf("result=%s\n", DatabaseWasCreated(run.Unit()) ? "created" : "exists");
  return 0;
}

int Erase(const Options& options) {
  MainJobRun run(options);
  if (!run.Open(true)) return 1;
  service::BiometricUnit& unit = run.Unit();
  WINBIO_PIPELINE* pipeline = run.Pipeline();
  service::EnrollmentMap& map = run.Map();
  service::DatabaseRegistration database = HomeDatabase();
  HRESULT result = S_OK;
  unit.Run([&] {
    WINBIO_STORAGE_INTERFACE& storage = *pipeline->StorageInterface;
    WINBIO_REGISTERED_FORMAT standard{};
    unit.Logged("Engine.QueryPreferredFormat",
                pipeline->EngineInterface->QueryPreferredFormat(pipeline, &standard, &database.dataFormat));
    // The storage holds the registered id only until its activation; then it holds none.
    result = unit.Logged("Storage.EraseDatabase", storage.EraseDatabase(pipeline, &database.databaseId,
                                                                         database.filePath.c_str(), u""));
    if (result == WINBIO_E_DATABASE_CORRUPTED) {
      GUID none{};
      result = unit.Logged("Storage.EraseDatabase",
                           storage.EraseDatabase(pipeline, &none, database.filePath.c_str(), u""));
    }
    if (FAILED(result)) return;
    result = unit.Logged("Storage.CreateDatabase",
                         storage.CreateDatabase(pipeline, &database.databaseId, WINBIO_TYPE_FINGERPRINT,
                                                &database.dataFormat, database.filePath.c_str(), u"", 0, 0));
    if (FAILED(result)) return;
    result = unit.Logged("Storage.OpenDatabase",
                         storage.OpenDatabase(pipeline, &database.databaseId, database.filePath.c_str(), u""));
  });
  if (FAILED(result)) {
    std::printf("result=failed\n%s\n", DescribeHresult(result).c_str());
    return 1;
  }
  map.Clear();
  if (!map.Save()) std::fprintf(stderr, "ferrowyn: the map of secure enrolments could not be saved\n");
  std::printf("result=erased\n");
  return 0;
}

}  // namespace

int RunDatabase(const Options& options) {
  return options.operands.front() == "create" ? Create(options) : Erase(options);
}

}  // namespace ferrowyn::tool
