// Fault sweeps over the operations a unit of the service host runs through the adapter
// library, the driver and the bridge: an identification, an enrolment and the opening of
// the unit's database. Each run starts a fresh stack over a database that describes the
// bridge's template, fails one platform call's use (or one command on the wire), and then
// checks that the operation ended, that the next one works, that the bridge still holds
// the template, and that nothing was left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/service/Enrollment.h"
#include "platform/base/Faults.h"
#include "platform/win32/Win32.h"
#include "tests/hardening/SweepSites.h"
#include "tests/service/ServiceOnBridge.h"
#include "tests/support/LeakBaseline.h"
#include "tests/support/TempFileRoot.h"

namespace service_test {
namespace {

using ferrowyn::service::BiometricUnit;
using hardening_test::Uses;

enum class Operation { Identify, Enroll, OpenStorage };

const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::Identify:
      return "Identify";
    case Operation::Enroll:
      return "Enroll";
    case Operation::OpenStorage:
      return "OpenStorage";
  }
  return "?";
}

constexpr ferrowyn::sim::FingerId kFirstNewFinger = 70;

ferrowyn::service::UnitOptions WithStorage(bool autoCreate) {
  ferrowyn::service::UnitOptions options = EngineOnly();
  options.adapters.storage = true;
  options.database.databaseId = GUID{0x5eeb, 1, 2, {3}};
  options.database.filePath = u"C:/ProgramData/Biometrics/{sweep}.DAT";
  options.database.autoCreate = autoCreate;
  return options;
}

class AdapterSweep : public ServiceOnBridge, public ::testing::WithParamInterface<Operation> {
 protected:
  void TearDown() override {
    ferrowyn::faults::DisarmAll();
    ServiceOnBridge::TearDown();
    root_.Restore();
  }

  // A stack whose database holds account 1's record over the bridge's slot 0; for the
  // storage open, a unit not yet configured over that database.
  void Prepare() {
    root_.Make("adapter-sweep");
    // A capture a fault left hanging is cancelled, well after a transfer's own time-out.
    captureCancelAfterMs_ = 120000;
    ferrowyn::sim::BridgeState state = DefaultState();
    state.enrollSamples = 1;
    ASSERT_NO_FATAL_FAILURE(StartService(state, WithStorage(true)));
    unit_->SetCaptureStep(OwnCaptureStep());
    ASSERT_NO_FATAL_FAILURE(RestoreAccountEnrolment());
    if (GetParam() == Operation::OpenStorage) ASSERT_NO_FATAL_FAILURE(NewUnit());
    enrolled_ = bridge_->State().slots;
  }
  void NewUnit() {
    ASSERT_EQ(unit_->Deactivate(), S_OK);
    ASSERT_EQ(unit_->TearDown(), S_OK);
    unit_ = std::make_unique<BiometricUnit>(*library_, WithStorage(false));
    unit_->SetCaptureStep(OwnCaptureStep());
    ASSERT_EQ(unit_->OpenSensor(), S_OK);
  }
  // The driver capture, noting the use of CreateEventW that is the test's own request's.
  BiometricUnit::CaptureStep OwnCaptureStep() {
    return [this](BiometricUnit& unit, WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL* reject) {
      ownEvents_.push_back(ferrowyn::faults::Uses("CreateEventW") + 1);
      return DriverCapture(unit, purpose, reject);
    };
  }
  // The operation on the prepared stack; false when it reported an error.
  bool Run() {
    switch (GetParam()) {
      case Operation::Identify: {
        finger_ = ferrowyn::sim::Finger::WithNumber(kAccountFinger);
        const ferrowyn::service::MatchOutcome outcome = unit_->Identify();
        result_ = outcome.result;
        return outcome.result == S_OK && outcome.subFactor == kAccountSubFactor;
      }
      case Operation::Enroll: {
        // Each enrolment of a run is of an account and a finger of its own.
        ++enrolments_;
        finger_ = ferrowyn::sim::Finger::WithNumber(static_cast<ferrowyn::sim::FingerId>(kFirstNewFinger + enrolments_));
        ferrowyn::service::EnrollmentRequest request;
        request.account = AccountSid(static_cast<std::uint8_t>(10 + enrolments_));
        request.subFactor = 2;
        result_ = ferrowyn::service::Enroll(*unit_, request).result;
        return result_ == S_OK;
      }
      case Operation::OpenStorage:
        result_ = unit_->Configure();
        return result_ == S_OK && unit_->Activate() == S_OK;
    }
    return false;
  }
  // The operation again, fault-free, on what the faulted one left: the same unit, a new
  // one for a database that did not open, or a new stack where the bridge was pulled (a
  // new bridge keeping the flash).
  void ExpectNextWorks() {
    if (bridge_->Removed()) {
      const ferrowyn::sim::BridgeState state = bridge_->State();
      Stop();
      ASSERT_NO_FATAL_FAILURE(StartService(state, WithStorage(false)));
      if (GetParam() == Operation::OpenStorage) ASSERT_NO_FATAL_FAILURE(NewUnit());
    } else if (GetParam() == Operation::OpenStorage) {
      EXPECT_EQ(unit_->TearDown(), S_OK);
      unit_ = std::make_unique<BiometricUnit>(*library_, WithStorage(false));
      unit_->SetCaptureStep(OwnCaptureStep());
      ASSERT_EQ(unit_->OpenSensor(), S_OK);
    }
    EXPECT_TRUE(Run()) << "the next " << OperationName(GetParam());
  }
  void ExpectTemplatesKept() const {
    const std::vector<ferrowyn::sim::TemplateSlot> now = bridge_->State().slots;
    ASSERT_EQ(now.size(), enrolled_.size());
    for (std::size_t i = 0; i < enrolled_.size(); ++i)
      if (enrolled_[i].inUse == 1) EXPECT_EQ(now[i], enrolled_[i]) << "the bridge lost the template of slot " << i;
  }
  void Stop() {
    unit_.reset();
    library_.reset();
    RemoveDriver();
    EXPECT_TRUE(ferrowyn::win32::WaitForRunningThreads(30000)) << "driver threads still running";
    bridge_.reset();
  }

  // One run: the stack prepared, the fault armed around the operation, then the checks.
  // Returns whether the operation reported an error.
  template <class Arm, class Disarm>
  bool RunFaulted(Arm arm, Disarm disarm) {
    ferrowyn::testing::LeakBaseline leaks;
    leaks.Take();
    Prepare();
    if (HasFatalFailure()) return false;
    arm();
    const bool failed = !Run();
    faultedResult_ = result_;
    disarm();
    ExpectNextWorks();
    if (bridge_) ExpectTemplatesKept();
    Stop();
    root_.Restore();
    leaks.ExpectNothingLeft();
    return failed;
  }

  ferrowyn::testing::TempFileRoot root_;
  std::vector<ferrowyn::sim::TemplateSlot> enrolled_;
  int enrolments_ = 0;
  HRESULT result_ = S_OK;         // of the last operation
  HRESULT faultedResult_ = S_OK;  // of the faulted one
  std::vector<std::uint64_t> ownEvents_;  // absolute uses of CreateEventW by the test's requests
};

using AdapterPlatformFaultSweep = AdapterSweep;

TEST_P(AdapterPlatformFaultSweep, EachCallFailedOnce) {
  Uses reached;
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const Uses before = hardening_test::UsesNow();
  ownEvents_.clear();
  ASSERT_TRUE(Run()) << "the operation fails without a fault";
  reached = hardening_test::UsesSince(before);
  // The test's own request events, as uses within the operation: not the stack's calls.
  std::vector<std::uint64_t> own;
  const auto eventsBefore = before.find("CreateEventW");
  for (const std::uint64_t use : ownEvents_)
    own.push_back(use - (eventsBefore == before.end() ? 0 : eventsBefore->second));
  Stop();
  root_.Restore();
  ASSERT_FALSE(reached.empty());

  std::vector<std::string> tolerated;
  for (const auto& [call, uses] : reached) {
    for (std::uint64_t use = 1; use <= std::min(uses, hardening_test::kMaxUsesPerCall); ++use) {
      if (call == "CreateEventW" && std::find(own.begin(), own.end(), use) != own.end()) continue;
      const std::string site = call + " #" + std::to_string(use);
      SCOPED_TRACE(site);
      const bool failed = RunFaulted(
          [&, call = call, use] {
            ferrowyn::faults::Arm(call, {.value = hardening_test::FailureValue(call),
                                         .skip = static_cast<std::uint32_t>(use - 1)});
          },
          [] { ferrowyn::faults::DisarmAll(); });
      // A failed call ends the operation with its error, not with the client's cancel of a
      // capture that nothing would answer.
      EXPECT_NE(faultedResult_, HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED)) << "a capture was left pending";
      if (!failed) tolerated.push_back(site);
      if (HasFatalFailure()) return;
    }
  }
  std::printf("%s: %zu calls reached; tolerated:", OperationName(GetParam()), reached.size());
  for (const std::string& site : tolerated) std::printf(" %s", site.c_str());
  std::printf("\n");
}

using AdapterBridgeFaultSweep = AdapterSweep;

TEST_P(AdapterBridgeFaultSweep, EachCommandFailedEachWay) {
  std::vector<hardening_test::Aim> aims;
  ASSERT_NO_FATAL_FAILURE(Prepare());
  bridge_->ClearLog();
  ASSERT_TRUE(Run()) << "the operation fails without a fault";
  aims = hardening_test::AimsOf(*bridge_);
  Stop();
  root_.Restore();
  ASSERT_FALSE(aims.empty());

  std::size_t runs = 0;
  for (const hardening_test::Aim& aim : aims) {
    for (const ferrowyn::sim::Fault& kind : hardening_test::FaultKinds(aim.bulkExchange)) {
      SCOPED_TRACE(aim.label + ", " + hardening_test::KindLabel(kind));
      RunFaulted([&] { bridge_->Inject(aim.at(kind)); }, [&] { bridge_->ClearFaults(); });
      ++runs;
      if (HasFatalFailure()) return;
    }
  }
  std::printf("%s: %zu places on the wire, %zu faulted runs\n", OperationName(GetParam()), aims.size(), runs);
}

const auto kOperations = ::testing::Values(Operation::Identify, Operation::Enroll, Operation::OpenStorage);
std::string NameOf(const ::testing::TestParamInfo<Operation>& info) { return OperationName(info.param); }

INSTANTIATE_TEST_SUITE_P(Service, AdapterPlatformFaultSweep, kOperations, NameOf);
INSTANTIATE_TEST_SUITE_P(Service, AdapterBridgeFaultSweep, kOperations, NameOf);

}  // namespace
}  // namespace service_test
