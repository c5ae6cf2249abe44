// The service host's orders of the life-cycle members over all three adapters, with tables
// whose every member succeeds: configure, activate, the ClearContext calls of an operation,
// deactivate and tear down, each member on the unit thread.
#include <gtest/gtest.h>

#include <thread>

#include "host/service/ServiceHost.h"

namespace service_test {
namespace {

using ferrowyn::service::AdapterLibrary;
using ferrowyn::service::BiometricUnit;

std::thread::id g_unitThread;
bool g_offThread = false;

template <class Fn>
struct Succeeding;
template <class... Args>
struct Succeeding<HRESULT (*)(Args...)> {
  static HRESULT Member(Args...) {
    if (std::this_thread::get_id() != g_unitThread) g_offThread = true;
    return S_OK;
  }
};

// The life-cycle members of a table answer S_OK; the others are not called.
template <class Table>
void SetLifeCycleMembers(Table& table) {
#define ANSWER_OK(member) table.member = Succeeding<decltype(table.member)>::Member
  ANSWER_OK(Attach);
  ANSWER_OK(Detach);
  ANSWER_OK(ClearContext);
  ANSWER_OK(PipelineInit);
  ANSWER_OK(PipelineCleanup);
  ANSWER_OK(Activate);
  ANSWER_OK(Deactivate);
  ANSWER_OK(QueryExtendedInfo);
#undef ANSWER_OK
}

TEST(LifeCycle, TheServiceCallsTheMembersInItsOrders) {
  std::string error;
  auto library = AdapterLibrary::Load({}, &error);
  ASSERT_NE(library, nullptr) << error;
  // Tables of our own with the library's headers: the order is the host's, not the adapters'.
  WINBIO_SENSOR_INTERFACE sensor = *library->SensorInterface();
  WINBIO_ENGINE_INTERFACE engine = *library->EngineInterface();
  WINBIO_STORAGE_INTERFACE storage = *library->StorageInterface();
  SetLifeCycleMembers(sensor);
  SetLifeCycleMembers(engine);
  SetLifeCycleMembers(storage);
  sensor.QueryStatus = Succeeding<PIBIO_SENSOR_QUERY_STATUS_FN>::Member;
  storage.OpenDatabase = Succeeding<PIBIO_STORAGE_OPEN_DATABASE_FN>::Member;
  storage.CloseDatabase = Succeeding<PIBIO_STORAGE_CLOSE_DATABASE_FN>::Member;

  ferrowyn::service::UnitOptions options;
  options.database.filePath = u"C:/WinBioDatabase/unit.dat";
  options.database.dataFormat = GUID{1, 2, 3, {4}};
  BiometricUnit unit(*library, options);
  unit.Pipeline()->SensorInterface = &sensor;
  unit.Pipeline()->EngineInterface = &engine;
  unit.Pipeline()->StorageInterface = &storage;
  unit.Run([] { g_unitThread = std::this_thread::get_id(); });

  ASSERT_EQ(unit.Configure(), S_OK);
  ASSERT_EQ(unit.Activate(), S_OK);
  ASSERT_EQ(unit.ClearContexts(), S_OK);
  ASSERT_EQ(unit.Deactivate(), S_OK);
  ASSERT_EQ(unit.TearDown(), S_OK);
  std::vector<std::string> names;
  for (const std::string& line : unit.CallLog()) names.push_back(line.substr(0, line.find(' ')));
  const std::vector<std::string> expected = {
      "Sensor.Attach", "Engine.Attach", "Storage.Attach", "Sensor.QueryExtendedInfo", "Engine.QueryExtendedInfo",
      "Storage.QueryExtendedInfo", "Storage.PipelineInit", "Storage.OpenDatabase", "Engine.PipelineInit",
      "Sensor.PipelineInit",
      // activate
      "Storage.Activate", "Engine.Activate", "Sensor.Activate", "Sensor.QueryStatus",
      // an operation
      "Sensor.ClearContext", "Engine.ClearContext", "Storage.ClearContext",
      // deactivate
      "Sensor.Deactivate", "Engine.Deactivate", "Storage.Deactivate",
      // tear down
      "Sensor.PipelineCleanup", "Engine.PipelineCleanup", "Storage.PipelineCleanup", "Storage.CloseDatabase",
      "Storage.Detach", "Engine.Detach", "Sensor.Detach"};
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(g_offThread);
}

}  // namespace
}  // namespace service_test
