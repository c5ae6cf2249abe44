// Captures, cancels, display events, D0 exits and entries, touches and match posts from
// several threads at once. Every request must complete exactly once with one of the
// statuses a client can see, and the device must end idle with no request and no idle
// reference held. Run under ThreadSanitizer, this is the test of the locking.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "common/MocIoctl.h"
#include "driver/states/DevStates.h"
#include "tests/states/StatesOnBridge.h"

namespace states_test {
namespace {

constexpr int kRounds = 40;

class Stress : public StatesOnBridge {
 protected:
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    config.state.SetFeature(ferrowyn::sim::kFeatureDisplayModeCommands, true);
  }
};

TEST_F(Stress, CapturesCancelsDisplayAndD0ExitsFromSeveralThreads) {
  const std::set<NTSTATUS> allowed = {STATUS_SUCCESS, STATUS_CANCELLED, static_cast<NTSTATUS>(0x800710DF),
                                      static_cast<NTSTATUS>(0x8009800B)};
  std::atomic<int> capturesRunning{2};
  std::atomic<int> unexpected{0};

  auto capturer = [&](unsigned seed) {
    std::mt19937 random(seed);
    const std::uint8_t purposes[] = {WINBIO_PURPOSE_VERIFY, WINBIO_PURPOSE_IDENTIFY, WINBIO_PURPOSE_ENROLL};
    for (int round = 0; round < kRounds; ++round) {
      auto capture = StartCapture(purposes[random() % 3]);
      switch (random() % 4) {
        case 0: break;  // cancelled at once
        case 1:
        case 2: {
          const std::size_t polls = CountOf("45/06") + 1 + random() % 3;
          Eventually([&] { return capture->Done() || CountOf("45/06") >= polls; });
          break;
        }
        default: capture->Wait(std::chrono::milliseconds(random() % 20)); break;
      }
      capture->Cancel();
      const Reply reply = capture->Result();
      if (allowed.count(reply.status) == 0) {
        ++unexpected;
        ADD_FAILURE() << "capture completed with " << std::hex << reply.status;
      }
    }
    --capturesRunning;
  };
  auto display = [&] {
    std::mt19937 random(7);
    while (capturesRunning > 0) RaiseDisplay(static_cast<std::uint8_t>(random() % 3));
  };
  auto power = [&] {
    while (capturesRunning > 0) {
      ferrowyn::wdf::IdleNow(host_.Device());
      const Reply reply = Send(IOCTL_MOC_CHECK_SLOTS_FULL, {}, 1);  // back to D0
      if (reply.status != STATUS_SUCCESS) ++unexpected;
    }
  };
  auto finger = [&] {
    std::mt19937 random(11);
    while (capturesRunning > 0) {
      if (random() % 2) bridge_->PlaceFinger();
      else bridge_->LiftFinger();
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3));
    }
  };
  auto posts = [&] {
    std::mt19937 random(13);
    while (capturesRunning > 0) {
      const std::uint8_t input[] = {static_cast<std::uint8_t>(random() % 2 ? 0 : 11)};
      if (Send(IOCTL_MOC_POST_MATCH_RESULT, input).status != STATUS_SUCCESS) ++unexpected;
    }
  };

  std::vector<std::thread> threads;
  threads.emplace_back(capturer, 1u);
  threads.emplace_back(capturer, 2u);
  threads.emplace_back(display);
  threads.emplace_back(power);
  threads.emplace_back(finger);
  threads.emplace_back(posts);
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_EQ(device_->PendingCaptureRequest.load(), nullptr);
  EXPECT_TRUE(Eventually([&] { return State() == kStateD0Idle || State() == kStateD2Idle; }));
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
  EXPECT_EQ(device_->IdleReferenceHeld.load(), 0u);
  // The device still captures.
  RaiseDisplay(1);
  bridge_->PlaceFinger();
  EXPECT_EQ(Send(IOCTL_BIOMETRIC_CAPTURE_DATA, CaptureParameters(WINBIO_PURPOSE_VERIFY), kCaptureOutput).status,
            STATUS_SUCCESS);
}

}  // namespace
}  // namespace states_test
