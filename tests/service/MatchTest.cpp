// Verification and identification through the service host: a real capture through the
// driver, the engine's sample intake, the chip's verdict on the bridge's templates, and the
// match result the engine posts back to the driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/service/ServiceOnBridge.h"

namespace service_test {
namespace {

using ferrowyn::service::MatchOutcome;
using ferrowyn::sim::Finger;

bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

constexpr UCHAR kPostedMatch = 0;
constexpr UCHAR kPostedNoMatch = 11;

struct VerifyCase {
  const char* name;
  Finger finger;
  WINBIO_IDENTITY identity;
  WINBIO_BIOMETRIC_SUBTYPE subFactor;
  HRESULT result;
  BOOLEAN match;
  UCHAR posted;
};

class VerifyTest : public ServiceOnBridge, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyTest, AnswersFromTheBridgesTemplatesAfterPostingTheChipsVerdict) {
  const VerifyCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartService());
  finger_ = c.finger;
  bridge_->ClearLog();
  const MatchOutcome outcome = unit_->Verify(c.identity, c.subFactor);
  EXPECT_EQ(outcome.result, c.result);
  EXPECT_EQ(outcome.match, c.match);
  EXPECT_EQ(outcome.rejectDetail, 0u);
  EXPECT_EQ(PostedMatchResult(), c.posted);
  // The sample went to the chip for verification, then the identify command.
  EXPECT_EQ(CountOf("45/08"), 1u);
  EXPECT_EQ(CountOf("45/22"), 1u);
  if (c.posted == kPostedMatch) EXPECT_TRUE(Eventually([&] { return CountOf("05/11") == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Service, VerifyTest,
    ::testing::Values(
        VerifyCase{"SameSidSameFinger", Finger::WithNumber(kAccountFinger), AccountSid(1), kAccountSubFactor, S_OK,
                   TRUE, kPostedMatch},
        VerifyCase{"SameSidAnyFinger", Finger::WithNumber(kAccountFinger), AccountSid(1), WINBIO_SUBTYPE_ANY, S_OK,
                   TRUE, kPostedMatch},
        VerifyCase{"SameSidOtherFinger", Finger::WithNumber(kAccountFinger), AccountSid(1), 4, WINBIO_E_NO_MATCH,
                   FALSE, kPostedMatch},
        VerifyCase{"OtherSid", Finger::WithNumber(kAccountFinger), AccountSid(2), kAccountSubFactor, WINBIO_E_NO_MATCH,
                   FALSE, kPostedMatch},
        // A prefix of the chip's SID names another account.
        VerifyCase{"PrefixOfTheSid", Finger::WithNumber(kAccountFinger), AccountSid(1, 24), kAccountSubFactor,
                   WINBIO_E_NO_MATCH, FALSE, kPostedMatch},
        VerifyCase{"SecureIdentifierNeverVerifies", Finger::WithNumber(kSecureFinger), AccountSid(1),
                   WINBIO_SUBTYPE_ANY, WINBIO_E_NO_MATCH, FALSE, kPostedMatch},
        VerifyCase{"UnknownFinger", Finger::Unknown(), AccountSid(1), kAccountSubFactor, WINBIO_E_NO_MATCH, FALSE,
                   kPostedNoMatch}),
    [](const auto& info) { return std::string(info.param.name); });

// A SID the chip could never have given back is refused before anything is sent.
TEST_F(ServiceOnBridge, VerifyRefusesAnEmptyOrOverlongSidAndSubFactorZero) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  struct Refused {
    WINBIO_IDENTITY identity;
    WINBIO_BIOMETRIC_SUBTYPE subFactor;
  };
  const Refused cases[] = {{AccountSid(1, 0), 3}, {AccountSid(1, 29), 3}, {AccountSid(1, 0xFFFFFFFF), 3},
                           {AccountSid(1), 0}};
  for (const auto& c : cases) {
    bridge_->ClearLog();
    WINBIO_IDENTITY identity = c.identity;
    BOOLEAN match = 7;
    PUCHAR payload = nullptr, hash = nullptr;
    SIZE_T payloadSize = 0, hashSize = 0;
    WINBIO_REJECT_DETAIL reject = 0;
    HRESULT result = E_FAIL;
    unit_->Run([&] {
      result = Engine().VerifyFeatureSet(Pipeline(), &identity, c.subFactor, &match, &payload, &payloadSize, &hash,
                                         &hashSize, &reject);
    });
    EXPECT_EQ(result, E_INVALIDARG) << identity.Value.AccountSid.Size;
    EXPECT_TRUE(Commands().empty());
  }
}

struct IdentifyCase {
  const char* name;
  Finger finger;
  HRESULT result;
  ULONG identityType;
  WINBIO_BIOMETRIC_SUBTYPE subFactor;
  UCHAR posted;
};

class IdentifyTest : public ServiceOnBridge, public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(IdentifyTest, AnswersTheAccountTheChipMatched) {
  const IdentifyCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartService());
  finger_ = c.finger;
  const MatchOutcome outcome = unit_->Identify();
  EXPECT_EQ(outcome.result, c.result);
  EXPECT_EQ(outcome.identity.Type, c.identityType);
  EXPECT_EQ(outcome.subFactor, c.subFactor);
  EXPECT_EQ(PostedMatchResult(), c.posted);
  if (c.identityType == WINBIO_ID_TYPE_SID) {
    const auto sid = AccountSidBytes(1);
    EXPECT_EQ(outcome.identity.Value.AccountSid.Size, 28u);
    EXPECT_EQ(std::memcmp(outcome.identity.Value.AccountSid.Data, sid.data(), sid.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Service, IdentifyTest,
    ::testing::Values(IdentifyCase{"EnrolledAccount", Finger::WithNumber(kAccountFinger), S_OK, WINBIO_ID_TYPE_SID,
                                   kAccountSubFactor, kPostedMatch},
                      IdentifyCase{"UnknownFinger", Finger::Unknown(), WINBIO_E_UNKNOWN_ID, WINBIO_ID_TYPE_NULL, 0,
                                   kPostedNoMatch},
                      // Only the authenticated identification answers a secure identifier; the
                      // chip's sub-factor stays in the answer.
                      IdentifyCase{"SecureIdentifier", Finger::WithNumber(kSecureFinger), WINBIO_E_UNKNOWN_ID,
                                   WINBIO_ID_TYPE_NULL, kSecureSubFactor, kPostedMatch}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceOnBridge, EachOperationClearsTheContextsFirst) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  unit_->ClearCallLog();
  unit_->Identify();
  const std::vector<std::string> expected = {"Engine.ClearContext = 0x00000000", "Engine.AcceptSampleData = 0x00000000",
                                             "Engine.IdentifyFeatureSet = 0x00000000"};
  EXPECT_EQ(unit_->CallLog(), expected);
}

}  // namespace
}  // namespace service_test

namespace service_test {
namespace {

// A storage whose every life-cycle member succeeds and whose lookup answers as told.
HRESULT g_lookup = S_OK;
WINBIO_IDENTITY g_looked{};
template <class Fn>
struct Answering;
template <class... Args>
struct Answering<HRESULT (*)(Args...)> {
  static HRESULT Member(Args...) { return S_OK; }
};
HRESULT LookUp(PWINBIO_PIPELINE, PWINBIO_IDENTITY identity, WINBIO_BIOMETRIC_SUBTYPE) {
  g_looked = *identity;
  return g_lookup;
}

class CrossCheckTest : public ServiceOnBridge, public ::testing::WithParamInterface<HRESULT> {};

TEST_P(CrossCheckTest, AnIdentifiedAccountNeedsAStorageRecord) {
  g_lookup = GetParam();
  WINBIO_STORAGE_INTERFACE storage{};
#define ANSWER_OK(member) storage.member = Answering<decltype(storage.member)>::Member
  ANSWER_OK(Attach);
  ANSWER_OK(Detach);
  ANSWER_OK(ClearContext);
  ANSWER_OK(QueryExtendedInfo);
  ANSWER_OK(PipelineInit);
  ANSWER_OK(PipelineCleanup);
  ANSWER_OK(OpenDatabase);
  ANSWER_OK(CloseDatabase);
  ANSWER_OK(Activate);
  ANSWER_OK(Deactivate);
#undef ANSWER_OK
  storage.QueryBySubject = LookUp;
  ferrowyn::service::UnitOptions options = EngineOnly();
  options.adapters.storage = true;
  options.database.dataFormat = GUID{1, 0, 0, {0}};

  ASSERT_NO_FATAL_FAILURE(StartService(DefaultState(), options, [&](auto& unit) {
    unit.Pipeline()->StorageInterface = &storage;
  }));

  const ferrowyn::service::MatchOutcome outcome = unit_->Identify();
  EXPECT_EQ(g_looked.Type, WINBIO_ID_TYPE_SID);
  if (GetParam() == WINBIO_E_DATABASE_NO_RESULTS) {
    EXPECT_EQ(outcome.result, WINBIO_E_UNKNOWN_ID);
    EXPECT_EQ(outcome.identity.Type, WINBIO_ID_TYPE_NULL);
  } else {
    EXPECT_EQ(outcome.result, S_OK);
    EXPECT_EQ(outcome.identity.Type, WINBIO_ID_TYPE_SID);
  }
  unit_.reset();  // before the stub table goes
}

INSTANTIATE_TEST_SUITE_P(Service, CrossCheckTest,
                         ::testing::Values(S_OK, WINBIO_E_DATABASE_NO_RESULTS, E_NOTIMPL));

}  // namespace
}  // namespace service_test
