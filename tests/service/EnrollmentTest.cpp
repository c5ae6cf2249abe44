// The engine's enrolment members through the service host on the driver and the bridge:
// the slot the begin names, the sample count, the chip's duplicate check, and the commit's
// order (scan, record, chip commit) with what each failure leaves behind. The storage is a
// recording stand-in here, so the tests see exactly what the engine hands it.
#include <gtest/gtest.h>

#include <mbedtls/sha256.h>

#include <cstring>
#include <optional>

#include "adapter/engine/EngineContext.h"
#include "common/MocIoctl.h"
#include "host/service/SecureSession.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemConfig.h"
#include "sim/secure/TestCredentials.h"
#include "tests/service/ServiceOnBridge.h"

namespace service_test {
namespace {

using ferrowyn::sim::BridgeState;
using ferrowyn::sim::Finger;

constexpr ferrowyn::sim::FingerId kNewFinger = 50;

// What the engine handed the storage.
struct StorageCalls {
  int adds = 0;
  int deletes = 0;
  HRESULT addResult = S_OK;
  WINBIO_IDENTITY added{};
  UCHAR addedSubFactor = 0;
  WINBIO_IDENTITY deleted{};
  UCHAR deletedSubFactor = 0;
};
StorageCalls g_calls;

HRESULT RecordAdd(PWINBIO_PIPELINE, PWINBIO_STORAGE_RECORD record) {
  ++g_calls.adds;
  g_calls.added = *record->Identity;
  g_calls.addedSubFactor = record->SubFactor;
  return g_calls.addResult;
}
HRESULT RecordDelete(PWINBIO_PIPELINE, PWINBIO_IDENTITY identity, WINBIO_BIOMETRIC_SUBTYPE subFactor) {
  ++g_calls.deletes;
  g_calls.deleted = *identity;
  g_calls.deletedSubFactor = subFactor;
  return S_OK;
}

BridgeState WithSlots(std::initializer_list<std::uint8_t> inUse, std::uint8_t samples = 1) {
  BridgeState state;
  state.enrollSamples = samples;
  state.SetCapacity(static_cast<std::uint8_t>(inUse.size()));
  std::size_t i = 0;
  for (const std::uint8_t value : inUse) {
    state.slots[i].inUse = value;
    state.slots[i].subFactor = 1;
    state.slots[i].identity.fill(static_cast<std::uint8_t>(0xA0 + i));
    ++i;
  }
  return state;
}

// The 32 identity bytes a slot holds for a SID or a secure identifier.
std::array<std::uint8_t, 32> FieldBytes(const WINBIO_IDENTITY& identity) {
  std::array<std::uint8_t, 32> bytes{};
  if (identity.Type == WINBIO_ID_TYPE_SID)
    std::memcpy(bytes.data(), identity.Value.AccountSid.Data, identity.Value.AccountSid.Size);
  else
    std::memcpy(bytes.data(), identity.Value.SecureId, bytes.size());
  return bytes;
}

WINBIO_IDENTITY SecureId(const std::array<std::uint8_t, 32>& bytes) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_SECURE_ID;
  std::memcpy(identity.Value.SecureId, bytes.data(), bytes.size());
  return identity;
}

class EnrollmentTest : public ServiceOnBridge {
 protected:
  void SetUp() override {
    ServiceOnBridge::SetUp();
    // A host id for the host-bound chips; the bridge presents a built-in model certificate.
    ferrowyn::win32::ResetSystemConfig();
    const ferrowyn::win32::smbios::Structure structures[] = {
        ferrowyn::win32::smbios::SystemInformation({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23, 0x45,
                                                    0x67, 0x89, 0xAB, 0xCD, 0xEF}),
        ferrowyn::win32::smbios::EndOfTable()};
    ferrowyn::win32::SetSmbiosTable(ferrowyn::win32::smbios::BuildRawTable(2, 8, structures));
    model_ = ferrowyn::sim::TestModelCredentials(0);
    g_calls = {};
    storage_.AddRecord = RecordAdd;
    storage_.DeleteRecord = RecordDelete;
  }
  void TearDown() override {
    if (unit_) Pipeline()->StorageInterface = library_->StorageInterface();
    ServiceOnBridge::TearDown();
  }

  // The unit with the sensor adapter (for a secure connection) and the recording storage.
  void Start(const BridgeState& state) {
    ferrowyn::service::UnitOptions options = EngineOnly();
    options.adapters.sensor = true;
    ASSERT_NO_FATAL_FAILURE(StartService(state, options));
    Pipeline()->StorageInterface = &storage_;
    bridge_->ClearLog();
  }

  HRESULT Create() { return Engine().CreateEnrollment(Pipeline()); }
  HRESULT Update() {
    WINBIO_REJECT_DETAIL reject = 0;
    return Engine().UpdateEnrollment(Pipeline(), &reject);
  }
  HRESULT Sample(Finger finger) {
    finger_ = finger;
    WINBIO_REJECT_DETAIL reject = 0;
    return DriverCapture(*unit_, WINBIO_PURPOSE_ENROLL, &reject);
  }
  HRESULT Commit(WINBIO_IDENTITY identity, UCHAR subFactor) {
    return Engine().CommitEnrollment(Pipeline(), &identity, subFactor, nullptr, 0);
  }
  // An open enrolment with its one sample of a finger no slot holds.
  void OpenWithSample() {
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(Sample(Finger::WithNumber(kNewFinger)), S_OK);
    ASSERT_EQ(Update(), S_OK);
  }
  // The parameter byte of the first command of that name since the log was cleared.
  std::optional<std::uint8_t> P2Of(const std::string& name) const {
    for (const auto& record : bridge_->Commands())
      if (record.Name() == name) return record.block.p2;
    return std::nullopt;
  }
  std::vector<std::uint8_t> DataOutOf(const std::string& name) const {
    for (const auto& record : bridge_->Commands())
      if (record.Name() == name) return record.dataOut;
    return {};
  }
  void ConnectSecurely() {
    session_.emplace(ferrowyn::sim::TestRootAnchor());
    ferrowyn::service::ConnectFacts facts;
    HRESULT result = E_FAIL;
    ASSERT_EQ(session_->Connect(*unit_, facts, result), ferrowyn::service::SecureCheck::kNone);
    bridge_->ClearLog();
  }

  WINBIO_STORAGE_INTERFACE storage_{};
  std::optional<ferrowyn::service::SecureSession> session_;
};

struct SlotCase {
  const char* name;
  BridgeState state;
  HRESULT result;                     // of CreateEnrollment; a request error by its marker
  std::optional<std::uint8_t> slot;   // the begin's slot byte; none: no begin sent
};

class SlotChoiceTest : public EnrollmentTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SlotChoiceTest, BeginsOnTheLowestFreeSlotOrNotAtAll) {
  const SlotCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(c.state));
  const HRESULT result = Create();
  if (c.result == S_OK || c.result == WINBIO_E_DATABASE_FULL)
    EXPECT_EQ(result, c.result);
  else
    EXPECT_EQ(static_cast<ULONG>(result) >> 16, static_cast<ULONG>(c.result) >> 16);
  EXPECT_EQ(P2Of("05/20"), c.slot);
  // Not begun: nothing to count samples for.
  if (result != S_OK) EXPECT_EQ(Update(), WINBIO_E_INVALID_DEVICE_STATE);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, SlotChoiceTest,
    ::testing::Values(SlotCase{"ThirdOfFourFree", WithSlots({1, 1, 0, 1}), S_OK, 2},
                      SlotCase{"AllUsed", WithSlots({1, 1, 1, 1}), WINBIO_E_DATABASE_FULL, std::nullopt},
                      // Neither used nor free: the begin names no slot, and the chip refuses it.
                      SlotCase{"NoneFreeNotAllUsed", WithSlots({1, 2, 1}),
                               static_cast<HRESULT>(0xEE030000), 255},
                      SlotCase{"NoSlots", WithSlots({}), WINBIO_E_DATABASE_FULL, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnrollmentTest, UpdateCountsEveryCallAndStatusNeverSaysDone) {
  ASSERT_NO_FATAL_FAILURE(Start(WithSlots({0, 0}, 12)));
  WINBIO_REJECT_DETAIL reject = 0;
  EXPECT_EQ(Engine().GetEnrollmentStatus(Pipeline(), &reject), WINBIO_E_INVALID_DEVICE_STATE);
  ASSERT_EQ(Create(), S_OK);
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(Update(), WINBIO_I_MORE_DATA) << i;
  EXPECT_EQ(Update(), S_OK);
  EXPECT_EQ(Engine().GetEnrollmentStatus(Pipeline(), &reject), WINBIO_I_MORE_DATA);
  EXPECT_EQ(Update(), WINBIO_I_MORE_DATA);  // the count wraps to 255
}

TEST_F(EnrollmentTest, DiscardClosesTheEnrolment) {
  ASSERT_NO_FATAL_FAILURE(Start(WithSlots({0, 0})));
  ASSERT_EQ(Create(), S_OK);
  ASSERT_EQ(Engine().DiscardEnrollment(Pipeline()), S_OK);
  EXPECT_EQ(Update(), WINBIO_E_INVALID_DEVICE_STATE);
  EXPECT_EQ(Commit(AccountSid(7), 2), WINBIO_E_INVALID_DEVICE_STATE);
  EXPECT_EQ(g_calls.adds, 0);
}

TEST_F(EnrollmentTest, DuplicateCheckNamesTheOwnerAndTheCommitIsThenRefused) {
  BridgeState state = DefaultState();
  state.enrollSamples = 1;
  ASSERT_NO_FATAL_FAILURE(Start(state));
  ASSERT_EQ(Create(), S_OK);
  ASSERT_EQ(Sample(Finger::WithNumber(kAccountFinger)), S_OK);  // account 1's finger
  WINBIO_IDENTITY owner{};
  WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
  BOOLEAN duplicate = FALSE;
  ASSERT_EQ(Engine().CheckForDuplicate(Pipeline(), &owner, &subFactor, &duplicate), S_OK);
  EXPECT_EQ(duplicate, TRUE);
  EXPECT_EQ(owner.Type, WINBIO_ID_TYPE_SID);
  ASSERT_EQ(owner.Value.AccountSid.Size, 28u);
  const auto sid = AccountSidBytes(1);
  EXPECT_EQ(std::memcmp(owner.Value.AccountSid.Data, sid.data(), sid.size()), 0);
  EXPECT_EQ(subFactor, kAccountSubFactor);
  EXPECT_EQ(P2Of("45/10"), 0);  // the plain form

  // The same finger under another account would identify as either.
  EXPECT_EQ(Commit(AccountSid(7), 2), WINBIO_E_DUPLICATE_TEMPLATE);
  EXPECT_EQ(g_calls.adds, 0);
  EXPECT_EQ(CountOf("85/21"), 0u);
  // A new enrolment starts without the verdict.
  ASSERT_EQ(Create(), S_OK);
  ASSERT_EQ(Sample(Finger::WithNumber(kNewFinger)), S_OK);
  ASSERT_EQ(Engine().CheckForDuplicate(Pipeline(), &owner, &subFactor, &duplicate), S_OK);
  EXPECT_EQ(duplicate, FALSE);
  EXPECT_EQ(owner.Type, WINBIO_ID_TYPE_NULL);
  EXPECT_EQ(Commit(AccountSid(7), 2), S_OK);
}

TEST_F(EnrollmentTest, CommitRefusesIdentitiesAndSubFactorsBeforeAnyRequest) {
  ASSERT_NO_FATAL_FAILURE(Start(WithSlots({0, 0})));
  ASSERT_EQ(Create(), S_OK);
  bridge_->ClearLog();
  WINBIO_IDENTITY wildcardZero{};
  wildcardZero.Type = WINBIO_ID_TYPE_WILDCARD;
  WINBIO_IDENTITY typeZero{};
  WINBIO_IDENTITY typeFive{};
  typeFive.Type = 5;
  for (const auto& [identity, subFactor] :
       {std::pair{wildcardZero, UCHAR{2}}, std::pair{typeZero, UCHAR{2}}, std::pair{typeFive, UCHAR{2}},
        std::pair{AccountSid(7), UCHAR{0}}, std::pair{AccountSid(7, 0), UCHAR{2}}, std::pair{AccountSid(7, 29), UCHAR{2}}})
    EXPECT_EQ(Commit(identity, subFactor), E_INVALIDARG) << identity.Type << " " << int(subFactor);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(g_calls.adds, 0);
}

// The commit's scan of the chip's table for the identity being enrolled.
struct ScanCase {
  const char* name;
  bool hostBound;
  bool hashed;
  WINBIO_IDENTITY slotIdentity;  // slot 0's identity (as the table shows it)
  UCHAR slotKind;
  UCHAR slotSubFactor;
  bool otherHost;                // slot 0 committed by another host
  WINBIO_IDENTITY committed;
  UCHAR subFactor;
  bool duplicate;
};

class CommitScanTest : public EnrollmentTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(CommitScanTest, FindsTheIdentityUnderItsSubFactorOnThisHostOnly) {
  const ScanCase& c = GetParam();
  BridgeState state = WithSlots({1, 0, 0});
  state.SetFeature(ferrowyn::sim::kFeatureHostBinding, c.hostBound);
  state.SetFeature(ferrowyn::sim::kFeatureHashedIdentity, c.hashed);
  auto& slot = state.slots[0];
  slot.identityKind = c.slotKind;
  slot.subFactor = c.slotSubFactor;
  slot.identity = FieldBytes(c.slotIdentity);
  ASSERT_NO_FATAL_FAILURE(Start(state));
  if (c.hostBound) {
    // The slot carries this host's id unless the case says otherwise.
    const ferrowyn::testing::Reply hostId = Send(IOCTL_MOC_GET_HOST_ID, {}, 16);
    ASSERT_EQ(hostId.output.size(), 16u);
    bridge_->UpdateState([&](BridgeState& s) {
      std::copy(hostId.output.begin(), hostId.output.end(), s.slots[0].hostId.begin());
      if (c.otherHost) s.slots[0].hostId[0] ^= 0xFF;
    });
  }
  ASSERT_NO_FATAL_FAILURE(OpenWithSample());
  bridge_->ClearLog();
  const HRESULT result = Commit(c.committed, c.subFactor);
  if (c.duplicate) {
    EXPECT_EQ(result, WINBIO_E_DUPLICATE_ENROLLMENT);
    EXPECT_EQ(g_calls.adds, 0);
    EXPECT_EQ(CountOf("85/21"), 0u);
    EXPECT_EQ(Update(), WINBIO_I_MORE_DATA);  // still open
  } else {
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(g_calls.adds, 1);
    // The chip gets the raw identity, whatever the table compares.
    const auto data = DataOutOf("85/21");
    ASSERT_GE(data.size(), 32u);
    if (c.committed.Type == WINBIO_ID_TYPE_SECURE_ID)
      EXPECT_EQ(std::memcmp(data.data(), c.committed.Value.SecureId, 32), 0);
  }
}

WINBIO_IDENTITY Digest(const WINBIO_IDENTITY& secure) {
  WINBIO_IDENTITY digest = secure;
  mbedtls_sha256(secure.Value.SecureId, 32, digest.Value.SecureId, 0);
  return digest;
}

const WINBIO_IDENTITY kSid = AccountSid(5);
const WINBIO_IDENTITY kSecure = SecureId(SecureIdBytes(0x40));

INSTANTIATE_TEST_SUITE_P(
    Engine, CommitScanTest,
    ::testing::Values(
        ScanCase{"SidSameSubFactor", false, false, kSid, 0, 2, false, kSid, 2, true},
        ScanCase{"SidOtherSubFactor", false, false, kSid, 0, 3, false, kSid, 2, false},
        ScanCase{"SubFactorAnyIsOrdinary", false, false, kSid, 0, 2, false, kSid, 0xFF, false},
        ScanCase{"HostBoundThisHost", true, false, kSid, 0, 2, false, kSid, 2, true},
        ScanCase{"HostBoundOtherHost", true, false, kSid, 0, 2, true, kSid, 2, false},
        // With hashing the table shows the digest of a secure identifier (kind 1).
        ScanCase{"HashedDigestIsDuplicate", false, true, kSecure, 1, 2, false, kSecure, 2, true},
        // Raw bytes in a slot the chip does not hash: not the digest, so no duplicate.
        ScanCase{"HashedRawIsNot", false, true, kSecure, 0, 2, false, kSecure, 2, false},
        ScanCase{"PlainRawIsDuplicate", false, false, kSecure, 1, 2, false, kSecure, 2, true},
        ScanCase{"DigestOfPlainIsNot", false, false, Digest(kSecure), 0, 2, false, kSecure, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnrollmentTest, GuidAndWildcardCommitsCarryTheirFieldForm) {
  ASSERT_NO_FATAL_FAILURE(Start(WithSlots({0, 0, 0})));
  WINBIO_IDENTITY guid{};
  guid.Type = WINBIO_ID_TYPE_GUID;
  guid.Value.TemplateGuid = GUID{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  ASSERT_NO_FATAL_FAILURE(OpenWithSample());
  bridge_->ClearLog();
  ASSERT_EQ(Commit(guid, 4), S_OK);
  std::vector<std::uint8_t> expected(32, 0);
  for (std::uint8_t i = 0; i < 16; ++i) expected[i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_EQ(DataOutOf("85/21"), expected);
  EXPECT_EQ(P2Of("85/21"), 4);

  WINBIO_IDENTITY wildcard{};
  wildcard.Type = WINBIO_ID_TYPE_WILDCARD;
  wildcard.Value.Wildcard = WINBIO_IDENTITY_WILDCARD;
  ASSERT_NO_FATAL_FAILURE(OpenWithSample());
  bridge_->ClearLog();
  ASSERT_EQ(Commit(wildcard, 4), S_OK);
  EXPECT_EQ(DataOutOf("85/21"), std::vector<std::uint8_t>(32, 0));
}

TEST_F(EnrollmentTest, AFailedRecordKeepsTheChipUntouchedAndTheEnrolmentOpen) {
  ASSERT_NO_FATAL_FAILURE(Start(WithSlots({0, 0})));
  ASSERT_NO_FATAL_FAILURE(OpenWithSample());
  g_calls.addResult = WINBIO_E_DATABASE_FULL;
  bridge_->ClearLog();
  EXPECT_EQ(Commit(AccountSid(7), 2), WINBIO_E_DATABASE_FULL);
  EXPECT_EQ(CountOf("85/21"), 0u);
  g_calls.addResult = S_OK;
  EXPECT_EQ(Commit(AccountSid(7), 2), S_OK);
  EXPECT_EQ(bridge_->State().slots[0].inUse, 1);
}

TEST_F(EnrollmentTest, AFailedChipCommitTakesItsRecordBackAndCanBeRetried) {
  ASSERT_NO_FATAL_FAILURE(Start(WithSlots({0, 0})));
  ASSERT_NO_FATAL_FAILURE(OpenWithSample());
  static_cast<void>(bridge_->Inject(ferrowyn::sim::Fault::Timeout().AtCommand(0x85, 0x21)));
  const HRESULT failed = Commit(AccountSid(7), 2);
  EXPECT_EQ(static_cast<ULONG>(failed) >> 16, 0xEE04u);
  EXPECT_EQ(g_calls.adds, 1);
  ASSERT_EQ(g_calls.deletes, 1);
  EXPECT_EQ(g_calls.deleted.Type, WINBIO_ID_TYPE_SID);
  EXPECT_EQ(std::memcmp(&g_calls.deleted, &g_calls.added, sizeof(WINBIO_IDENTITY)), 0);
  EXPECT_EQ(g_calls.deletedSubFactor, 2);
  EXPECT_EQ(Commit(AccountSid(7), 2), S_OK);
  EXPECT_EQ(g_calls.adds, 2);
}

TEST_F(EnrollmentTest, AnAuthenticatedBeginHandsTheNonceAndOpensOneEnrolment) {
  ASSERT_NO_FATAL_FAILURE(Start(WithSlots({1, 0, 0})));
  ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
  PUCHAR nonce = nullptr;
  SIZE_T nonceSize = 0;
  ASSERT_EQ(Engine().CreateEnrollmentAuthenticated(Pipeline(), &nonce, &nonceSize), S_OK);
  EXPECT_EQ(nonceSize, 32u);
  EXPECT_EQ(nonce, Pipeline()->EngineContext->DeviceBuffers->NonceBuffer);
  EXPECT_EQ(P2Of("45/09"), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(nonce, nonce + 32), bridge_->Commands().back().dataIn);

  bridge_->ClearLog();
  EXPECT_EQ(Create(), S_OK);
  EXPECT_TRUE(Commands().empty());  // opened with the nonce's begin
  // Used up: the next one reads the table to begin again.
  EXPECT_EQ(Create(), S_OK);
  EXPECT_EQ(CountOf("45/0E"), 1u);
}

TEST_F(EnrollmentTest, AFailedAuthenticatedBeginIsEveryCreatesAnswerUntilActivate) {
  ASSERT_NO_FATAL_FAILURE(Start(WithSlots({0, 0})));
  ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
  static_cast<void>(bridge_->Inject(ferrowyn::sim::Fault::FailedStatus(3).AtCommand(0x45, 0x09)));
  PUCHAR nonce = nullptr;
  SIZE_T nonceSize = 0;
  const HRESULT failed = Engine().CreateEnrollmentAuthenticated(Pipeline(), &nonce, &nonceSize);
  EXPECT_EQ(static_cast<ULONG>(failed) >> 16, 0xEE03u);
  EXPECT_EQ(nonce, nullptr);
  bridge_->ClearLog();
  EXPECT_EQ(Create(), failed);
  EXPECT_EQ(Create(), failed);
  EXPECT_TRUE(Commands().empty());
  ASSERT_EQ(Engine().Activate(Pipeline()), S_OK);
  EXPECT_EQ(Create(), S_OK);
  EXPECT_EQ(CountOf("45/0E"), 1u);
}

}  // namespace
}  // namespace service_test
