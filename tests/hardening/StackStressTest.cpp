// The whole stack under load: a unit of the service host identifies again and again through
// the adapter library and the driver on the bridge, while other threads switch the display,
// lock and unlock the console, send the device out of D0, cancel the unit's captures, and
// at last remove the device in the middle of the work. Run under ThreadSanitizer this is
// the check for races across the stack; everywhere it checks for hangs (every call
// returns), for what is left behind, and that the device keeps every template.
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
#include "tests/service/ServiceOnBridge.h"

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

}  // namespace
}  // namespace service_test
