// The whole stack under load: a unit of the service host identifies again and again through
// the adapter library and the driver on the bridge, while other threads switch the display,
// lock and unlock the console, send the device out of D0, cancel the unit's captures, and
// at last remove the device in the middle of the work. Run under ThreadSanitizer this is
// the check for races across the stack; everywhere it checks for hangs (every call
// returns), for what is left behind, and that the device keeps every template.
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "common/MocIoctl.h"
#include "platform/io/DeviceIo.h"
#include "platform/wdf/FrameworkControl.h"
#include "platform/win32/Clock.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/WtsSession.h"
#include "host/service/Enrollment.h"
#include "tests/service/ServiceOnBridge.h"
#include "tests/support/TempFileRoot.h"

namespace service_test {
namespace {

constexpr int kRounds = 48;

class StackStress : public ServiceOnBridge {
 protected:
  void SetUp() override {
    ServiceOnBridge::SetUp();
    scale_ = ferrowyn::clock::Scale();
    ferrowyn::clock::SetScale(50);  // the driver's follow-up waits (seconds) pass quickly
    captureCancelAfterMs_ = 20000;
  }
  void TearDown() override {
    ServiceOnBridge::TearDown();
    if (!root_.Path().empty()) root_.Restore();
    ferrowyn::win32::SetConsoleLockState(WTS_SESSIONSTATE_UNLOCK);
    ferrowyn::clock::SetScale(scale_);
  }

  // Display, lock, D0 exits (unless the work removes the device) and cancels from threads
  // of their own while `work` runs.
  void UnderLoad(const std::function<void()>& work, bool d0Exits = true) {
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
      std::mt19937 random(3);
      while (running) {
        ferrowyn::win32::RaiseDisplayState(static_cast<std::uint8_t>(random() % 3));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
      }
    });
    threads.emplace_back([&] {
      std::mt19937 random(5);
      while (running) {
        ferrowyn::win32::SetConsoleLockState(random() % 2 ? WTS_SESSIONSTATE_LOCK : WTS_SESSIONSTATE_UNLOCK);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
      }
    });
    if (d0Exits) threads.emplace_back([&] {
      while (running) {
        ferrowyn::wdf::IdleNow(host_.Device());
        Send(IOCTL_MOC_CHECK_SLOTS_FULL, {}, 1);  // back to D0
      }
    });
    threads.emplace_back([&] {
      std::mt19937 random(7);
      while (running) {
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 2000));
        CancelIoEx(Pipeline()->SensorHandle, nullptr);
      }
    });
    work();
    running = false;
    for (auto& thread : threads) thread.join();
  }

  ferrowyn::testing::TempFileRoot root_;

 private:
  double scale_ = 1;
};

TEST_F(StackStress, IdentificationsUnderDisplayLockD0ExitsAndCancelsKeepTheTemplates) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  UnderLoad([&] {
    for (int round = 0; round < kRounds; ++round) unit_->Identify();
  });
  // Quiet again, the unit still identifies the account, and the device holds its templates.
  ferrowyn::win32::RaiseDisplayState(1);
  ferrowyn::win32::SetConsoleLockState(WTS_SESSIONSTATE_UNLOCK);
  const ferrowyn::service::MatchOutcome outcome = unit_->Identify();
  EXPECT_EQ(outcome.result, S_OK);
  EXPECT_EQ(outcome.subFactor, kAccountSubFactor);
  EXPECT_EQ(bridge_->State().slots, DefaultState().slots);
}

TEST_F(StackStress, ADeviceRemovedInTheMiddleEndsTheWorkWithoutLosingTemplates) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  std::atomic<int> done{0};
  UnderLoad([&] {
    std::thread work([&] {
      for (int round = 0; round < kRounds; ++round, ++done) unit_->Identify();
    });
    while (done < kRounds / 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host_.RemoveDevice();
    work.join();
  }, false);
  EXPECT_EQ(done.load(), kRounds);
  EXPECT_EQ(bridge_->State().slots, DefaultState().slots);
}

TEST_F(StackStress, EnrolmentsWithCancelsBesideIdentificationsKeepEveryCommittedTemplate) {
  // A unit with its database, so enrolments store their records; the new database empties
  // the bridge, and the enrolments fill it again.
  root_.Make("stack-stress");
  ferrowyn::sim::BridgeState state = DefaultState();
  state.enrollSamples = 2;
  ferrowyn::service::UnitOptions options = EngineOnly();
  options.adapters.storage = true;
  options.database.databaseId = GUID{0x57e5, 1, 2, {3}};
  options.database.filePath = u"C:/ProgramData/Biometrics/{stress}.DAT";
  options.database.autoCreate = true;
  ASSERT_NO_FATAL_FAILURE(StartService(state, options));
  constexpr int kEnrolments = 8;  // within the bridge's ten slots
  std::vector<ferrowyn::sim::FingerId> committed;
  UnderLoad([&] {
    for (int round = 0; round < kEnrolments; ++round) {
      const auto finger = static_cast<ferrowyn::sim::FingerId>(80 + round);
      finger_ = ferrowyn::sim::Finger::WithNumber(finger);
      ferrowyn::service::EnrollmentRequest request;
      request.account = AccountSid(static_cast<std::uint8_t>(20 + round));
      request.subFactor = 1;
      if (ferrowyn::service::Enroll(*unit_, request).result == S_OK) committed.push_back(finger);
      for (int identification = 0; identification < 3 && !committed.empty(); ++identification) {
        finger_ = ferrowyn::sim::Finger::WithNumber(committed[static_cast<std::size_t>(identification) % committed.size()]);
        unit_->Identify();
      }
    }
  });
  // Quiet again: one more enrolment works, and the bridge holds a template of every
  // enrolment that reported success.
  ferrowyn::win32::RaiseDisplayState(1);
  ferrowyn::win32::SetConsoleLockState(WTS_SESSIONSTATE_UNLOCK);
  const ferrowyn::sim::FingerId last = 80 + kEnrolments;
  finger_ = ferrowyn::sim::Finger::WithNumber(last);
  ferrowyn::service::EnrollmentRequest request;
  request.account = AccountSid(20 + kEnrolments);
  request.subFactor = 1;
  ASSERT_EQ(ferrowyn::service::Enroll(*unit_, request).result, S_OK);
  committed.push_back(last);
  const ferrowyn::sim::BridgeState now = bridge_->State();
  for (const ferrowyn::sim::FingerId finger : committed) {
    const bool held = std::any_of(now.slots.begin(), now.slots.end(),
                                  [&](const auto& slot) { return slot.inUse == 1 && slot.finger == finger; });
    EXPECT_TRUE(held) << "no template of finger " << finger;
  }
}

}  // namespace
}  // namespace service_test
