// The service's capture cycle through the whole stack: identification and verification of
// enrolled and unknown fingers, a capture cancelled at its time-out by the watch thread, an
// interruption, and a capture the driver refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "host/service/CaptureControl.h"
#include "tests/relay/ServiceOnBridge.h"

namespace ferrowyn::testing {
namespace {

using ferrowyn::service::CaptureControl;
using ferrowyn::service::CaptureEnd;

WINBIO_IDENTITY SidIdentity(std::uint32_t rid) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_SID;
  identity.Value.AccountSid.Size = 28;
  const auto field = SidField(rid);
  std::memcpy(identity.Value.AccountSid.Data, field.data(), 28);
  return identity;
}

class CaptureCycle : public ServiceOnBridge {
 protected:
  void Use(CaptureControl& control) { unit_->SetCaptureStep(control.Step()); }
  void WaitForPolling() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto polls = [&] {
      const auto sent = bridge_->CommandSequence();
      return std::count(sent.begin(), sent.end(), std::string("45/06"));
    };
    while (polls() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
};

TEST_F(CaptureCycle, IdentifiesAndVerifiesTheEnrolledFingerAndNotAnUnknownOne) {
  Start();
  CaptureControl control(30000);
  Use(control);
  bridge_->PlaceFinger(ferrowyn::sim::Finger::WithNumber(kSidFinger));
  ferrowyn::service::MatchOutcome outcome = unit_->Identify();
  ASSERT_EQ(outcome.result, S_OK);
  EXPECT_EQ(control.LastEnd(), CaptureEnd::kCollected);
  EXPECT_EQ(outcome.identity.Type, WINBIO_ID_TYPE_SID);
  EXPECT_EQ(outcome.subFactor, 2);
  EXPECT_EQ(std::memcmp(outcome.identity.Value.AccountSid.Data, SidField(kEnrolledRid).data(), 28), 0);

  bridge_->PlaceFinger(ferrowyn::sim::Finger::WithNumber(kSidFinger));
  outcome = unit_->Verify(SidIdentity(kEnrolledRid), 2);
  EXPECT_EQ(outcome.result, S_OK);
  EXPECT_TRUE(outcome.match);

  bridge_->PlaceFinger(ferrowyn::sim::Finger::WithNumber(kSidFinger));
  outcome = unit_->Verify(SidIdentity(kEnrolledRid + 1), WINBIO_SUBTYPE_ANY);
  EXPECT_FALSE(outcome.match);

  bridge_->PlaceFinger(ferrowyn::sim::Finger::Unknown());
  outcome = unit_->Identify();
  EXPECT_EQ(outcome.result, WINBIO_E_UNKNOWN_ID);
}

TEST_F(CaptureCycle, ACaptureWithoutAFingerIsCancelledAtItsTimeOut) {
  Start();
  CaptureControl control(200);
  Use(control);
  const ferrowyn::service::MatchOutcome outcome = unit_->Identify();
  EXPECT_EQ(outcome.result, WINBIO_E_CANCELED);
  EXPECT_EQ(control.LastEnd(), CaptureEnd::kTimedOut);
  const auto sent = bridge_->CommandSequence();
  EXPECT_GT(std::count(sent.begin(), sent.end(), std::string("05/07")), 0);  // aborted on the device
  // The unit goes on: the next capture with a finger completes.
  CaptureControl next(30000);
  Use(next);
  bridge_->PlaceFinger(ferrowyn::sim::Finger::WithNumber(kSidFinger));
  EXPECT_EQ(unit_->Identify().result, S_OK);
}

TEST_F(CaptureCycle, AnInterruptionCancelsTheCaptureUnderWayAndEveryLaterOne) {
  Start();
  CaptureControl control;  // no time-out: only the interruption ends it
  Use(control);
  ferrowyn::service::MatchOutcome outcome;
  std::thread identify([&] { outcome = unit_->Identify(); });
  WaitForPolling();
  control.Interrupt();
  identify.join();
  EXPECT_EQ(outcome.result, WINBIO_E_CANCELED);
  EXPECT_EQ(control.LastEnd(), CaptureEnd::kInterrupted);
  bridge_->PlaceFinger(ferrowyn::sim::Finger::WithNumber(kSidFinger));
  EXPECT_EQ(unit_->Identify().result, WINBIO_E_CANCELED);
  EXPECT_EQ(control.LastEnd(), CaptureEnd::kNotStarted);
}

TEST_F(CaptureCycle, ACaptureTheDriverRefusesReportsTheRefusal) {
  Start();
  CaptureControl control(30000);
  WINBIO_REJECT_DETAIL reject = 0;
  HRESULT result = E_FAIL;
  bridge_->PlaceFinger(ferrowyn::sim::Finger::WithNumber(kSidFinger));
  unit_->Run([&] { result = control.Run(*unit_, 3, &reject); });
  EXPECT_EQ(result, WINBIO_E_UNSUPPORTED_PURPOSE);
  EXPECT_EQ(control.LastEnd(), CaptureEnd::kCollected);
}

}  // namespace
}  // namespace ferrowyn::testing
