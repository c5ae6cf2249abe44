// The service's enrolment through all three adapters, the sensor adapter's capture cycle,
// the driver and the bridge, with the commands the bridge saw: the table read and the begin,
// per sample a capture and the sample's acceptance (the slots-full check with the first),
// the duplicate check, the commit's table read and the commit; in a secure session the
// authenticated begin, the secure duplicate check and the secure commit. Also a rejected
// sample taken again, a duplicate refused with its owner, and the record the storage keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "host/service/Enrollment.h"
#include "host/service/SecureSession.h"
#include "sim/secure/TestCredentials.h"
#include "tests/service/ServiceOnBridge.h"
#include "tests/support/TempFileRoot.h"

namespace service_test {
namespace {

using ferrowyn::service::BiometricUnit;
using ferrowyn::service::EnrollmentOutcome;
using ferrowyn::service::EnrollmentRequest;
using ferrowyn::sim::Finger;

constexpr ferrowyn::sim::FingerId kNewFinger = 60;

class EnrollmentFlow : public ServiceOnBridge {
 protected:
  void SetUp() override {
    ServiceOnBridge::SetUp();
    root_.Make("enrolment-flow");
    model_ = ferrowyn::sim::TestModelCredentials(0);
  }
  void TearDown() override {
    unit_.reset();
    ServiceOnBridge::TearDown();
    root_.Restore();
  }

  // All three adapters, a new database, and the sensor adapter's own capture cycle.
  void Start(std::uint8_t samples) {
    ferrowyn::sim::BridgeState state = DefaultState();
    state.enrollSamples = samples;
    ferrowyn::service::UnitOptions options;
    options.crossCheckIdentities = false;
    options.database.databaseId = GUID{0xe1, 2, 3, {4}};
    options.database.filePath = u"C:/WinBioDatabases/{flow}.DAT";
    options.database.autoCreate = true;
    // The database is made over the bridge's two templates: they go, as a new database's do.
    ASSERT_NO_FATAL_FAILURE(StartService(state, options));
    unit_->SetCaptureStep(
        [](BiometricUnit& unit, WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL* reject) {
          return unit.SensorCaptureCycle(purpose, reject);
        });
  }
  EnrollmentOutcome Enroll(const WINBIO_IDENTITY& account, UCHAR finger, Finger touching,
                           const ferrowyn::service::SecureSession* session = nullptr) {
    bridge_->PlaceFinger(touching);
    EnrollmentRequest request;
    request.account = account;
    request.subFactor = finger;
    request.secureSession = session;
    const EnrollmentOutcome outcome = ferrowyn::service::Enroll(*unit_, request);
    bridge_->LiftFinger();
    return outcome;
  }
  // The bridge's commands with the capture polls folded: "45/06" once per capture.
  std::vector<std::string> Wire() const {
    std::vector<std::string> wire;
    for (const std::string& command : Commands())
      if (command != "45/06" || wire.empty() || wire.back() != "45/06") wire.push_back(command);
    return wire;
  }

  ferrowyn::testing::TempFileRoot root_;
};

TEST_F(EnrollmentFlow, APlainEnrolmentPutsItsCommandsOnTheWireInOrder) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  bridge_->ClearLog();
  const EnrollmentOutcome outcome = Enroll(AccountSid(9), 2, Finger::WithNumber(kNewFinger));
  ASSERT_EQ(outcome.result, S_OK) << outcome.member;
  EXPECT_EQ(outcome.samplesTaken, 2u);
  const std::vector<std::string> expected = {"45/0E", "05/20",                             // table, begin
                                             "05/05", "45/06", "45/0E", "45/08",           // sample 1, slots full
                                             "05/05", "45/06", "45/08",                    // sample 2
                                             "45/10", "45/0E", "85/21"};                   // duplicate, commit
  std::vector<std::string> wire = Wire();
  // Follow-ups the driver may send after the commit are not the enrolment's.
  wire.resize(std::min(wire.size(), expected.size()));
  EXPECT_EQ(wire, expected);
  const ferrowyn::sim::TemplateSlot slot = bridge_->State().slots[0];
  EXPECT_EQ(slot.inUse, 1);
  EXPECT_EQ(slot.subFactor, 2);
  EXPECT_EQ(slot.finger, kNewFinger);
  // The storage now knows the account's finger: asking for it again is refused at once.
  bridge_->ClearLog();
  EXPECT_EQ(Enroll(AccountSid(9), 2, Finger::WithNumber(kNewFinger + 1)).result, WINBIO_E_DUPLICATE_ENROLLMENT);
  EXPECT_EQ(CountOf("05/20"), 0u);
}

TEST_F(EnrollmentFlow, ARejectedSampleIsTakenAgainAndNotCounted) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  // The second capture is of another finger, which the chip refuses for this enrolment.
  const std::vector<Finger> touches = {Finger::WithNumber(kNewFinger), Finger::WithNumber(kNewFinger + 1),
                                       Finger::WithNumber(kNewFinger), Finger::WithNumber(kNewFinger)};
  std::size_t capture = 0;
  unit_->SetCaptureStep([&](BiometricUnit& unit, WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL* reject) {
    bridge_->PlaceFinger(touches.at(capture++));
    return unit.SensorCaptureCycle(purpose, reject);
  });
  std::vector<std::size_t> rejected;
  WINBIO_REJECT_DETAIL detail = 0;
  ferrowyn::service::EnrollmentEvents events;
  events.sampleRejected = [&](std::size_t number, HRESULT result, WINBIO_REJECT_DETAIL reject) {
    EXPECT_EQ(result, WINBIO_E_BAD_CAPTURE);
    rejected.push_back(number);
    detail = reject;
  };
  EnrollmentRequest request;
  request.account = AccountSid(9);
  request.subFactor = 1;
  const EnrollmentOutcome outcome = ferrowyn::service::Enroll(*unit_, request, events);
  EXPECT_EQ(outcome.result, S_OK) << outcome.member;
  EXPECT_EQ(outcome.samplesTaken, 2u);
  EXPECT_EQ(outcome.samplesRejected, 1u);
  EXPECT_EQ(rejected, std::vector<std::size_t>{2});
  EXPECT_EQ(detail, 10u);  // another finger than the enrolment's
  EXPECT_EQ(CountOf("45/08"), 3u);
  EXPECT_EQ(bridge_->State().slots[0].finger, kNewFinger);
}

TEST_F(EnrollmentFlow, AFingerEnrolledForAnotherAccountIsRefusedWithItsOwner) {
  ASSERT_NO_FATAL_FAILURE(Start(1));
  ASSERT_EQ(Enroll(AccountSid(9), 2, Finger::WithNumber(kNewFinger)).result, S_OK);
  bridge_->ClearLog();
  const EnrollmentOutcome outcome = Enroll(AccountSid(8), 4, Finger::WithNumber(kNewFinger));
  EXPECT_EQ(outcome.result, WINBIO_E_DUPLICATE_TEMPLATE);
  ASSERT_TRUE(outcome.duplicate);
  EXPECT_EQ(outcome.duplicateSubFactor, 2);
  const auto owner = AccountSidBytes(9);
  EXPECT_EQ(std::memcmp(outcome.duplicateIdentity.Value.AccountSid.Data, owner.data(), owner.size()), 0);
  EXPECT_EQ(CountOf("85/21"), 0u);
  EXPECT_EQ(bridge_->State().slots[1].inUse, 0);
}

TEST_F(EnrollmentFlow, ASecureEnrolmentBeginsWithTheNonceAndCommitsItsIdentifier) {
  ASSERT_NO_FATAL_FAILURE(Start(1));
  ferrowyn::service::SecureSession session(ferrowyn::sim::TestRootAnchor());
  ferrowyn::service::ConnectFacts facts;
  HRESULT connected = E_FAIL;
  ASSERT_EQ(session.Connect(*unit_, facts, connected), ferrowyn::service::SecureCheck::kNone);
  bridge_->ClearLog();
  const EnrollmentOutcome outcome = Enroll(AccountSid(9), 3, Finger::WithNumber(kNewFinger), &session);
  ASSERT_EQ(outcome.result, S_OK) << outcome.member;
  const std::vector<std::string> expected = {"45/0E", "45/09", "05/05", "45/06", "45/0E",
                                             "45/08", "45/10", "45/0E", "85/0A"};
  std::vector<std::string> wire = Wire();
  wire.resize(std::min(wire.size(), expected.size()));
  EXPECT_EQ(wire, expected);
  // The chip holds the identifier the session made of its nonce, raw.
  std::array<std::uint8_t, 32> nonce{};
  for (const auto& record : bridge_->Commands())
    if (record.Name() == "45/09") std::copy(record.dataIn.begin(), record.dataIn.end(), nonce.begin());
  std::array<std::uint8_t, 32> id{};
  ASSERT_TRUE(session.EnrollmentId(nonce, id));
  EXPECT_EQ(id, outcome.secureId);
  EXPECT_EQ(bridge_->State().slots[0].identity, id);
  EXPECT_EQ(bridge_->State().slots[0].subFactor, 3);

  // The same finger again, for another account: the chip names the owner by its identifier.
  bridge_->ClearLog();
  const EnrollmentOutcome again = Enroll(AccountSid(8), 4, Finger::WithNumber(kNewFinger), &session);
  EXPECT_EQ(again.result, WINBIO_E_DUPLICATE_TEMPLATE);
  ASSERT_TRUE(again.duplicate);
  EXPECT_EQ(again.duplicateIdentity.Type, WINBIO_ID_TYPE_SECURE_ID);
  EXPECT_EQ(std::memcmp(again.duplicateIdentity.Value.SecureId, id.data(), id.size()), 0);
  EXPECT_EQ(again.duplicateSubFactor, 3);
  EXPECT_EQ(CountOf("45/10"), 1u);
  EXPECT_EQ(CountOf("85/0A"), 0u);
}

}  // namespace
}  // namespace service_test
