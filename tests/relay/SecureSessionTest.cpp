// The service's checks of a secure connection end to end: a connect verified, a device that
// lies refused at the right check, reconnects before and after a connect, and authenticated
// identifications whose values are checked against the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "adapter/entry/AdapterConventions.h"
#include "host/service/SecureSession.h"
#include "host/tools/TestCertificateChain.h"
#include "sdcp/Sdcp.h"
#include "sim/secure/TestCredentials.h"
#include "tests/relay/UnitOnBridge.h"

namespace ferrowyn::testing {
namespace {

using ferrowyn::service::ConnectFacts;
using ferrowyn::service::SecureCheck;
using ferrowyn::service::SecureSession;

class SecureConnect : public UnitOnBridge {
 protected:
  SecureCheck Connect(SecureSession& session, HRESULT& result) {
    ConnectFacts facts;
    return session.Connect(*unit_, facts, result);
  }
};

TEST_F(SecureConnect, AVerifiedConnectShowsTheEntryAndTheFirmwareHash) {
  Start();
  SecureSession session(ferrowyn::sim::TestRootAnchor());
  ConnectFacts facts;
  HRESULT result = E_FAIL;
  ASSERT_EQ(session.Connect(*unit_, facts, result), SecureCheck::kNone);
  EXPECT_EQ(result, S_OK);
  EXPECT_TRUE(session.Secure());
  EXPECT_EQ(facts.modelCertificateSize, 807u);
  EXPECT_EQ(facts.intermediateCa1Size, 967u);
  EXPECT_EQ(facts.intermediateCa2Size, 1114u);
  EXPECT_EQ(facts.firmwareHash, bridge_->Secure().firmwareHash);
}

// Each lie, by the answer byte it changes (entry 0: R 32, M 807), and the check that catches it.
struct LieCase {
  const char* name;
  std::size_t at;
  SecureCheck check;
  HRESULT result;
};

class SecureLies : public SecureConnect, public ::testing::WithParamInterface<LieCase> {};

TEST_P(SecureLies, ADeviceThatLiesIsRefusedAtTheRightCheck) {
  Start();
  rewriter_->Rewrite([at = GetParam().at](std::span<std::uint8_t> answer) { answer[at] ^= 0x01; });
  SecureSession session(ferrowyn::sim::TestRootAnchor());
  HRESULT result = E_FAIL;
  EXPECT_EQ(Connect(session, result), GetParam().check);
  EXPECT_EQ(result, GetParam().result);
  EXPECT_FALSE(session.Secure());
  std::array<std::uint8_t, 32> nonce{}, value{};
  EXPECT_FALSE(session.CheckIdentification(nonce, SecureIdentity(), value));
}

constexpr std::size_t kCertificate = 36, kDeviceKey = 36 + 807, kFirmwareKey = kDeviceKey + 65,
                      kFirmwareHash = kFirmwareKey + 65, kModelSignature = kFirmwareHash + 32,
                      kDeviceSignature = kModelSignature + 64, kMac = kDeviceSignature + 64 + 2, kRandom = 2;

INSTANTIATE_TEST_SUITE_P(
    Answers, SecureLies,
    ::testing::Values(
        LieCase{"CertificateByte", kCertificate + 300, SecureCheck::kRequest,
                static_cast<HRESULT>(SecureConnectError::CertificateMismatch)},
        LieCase{"DeviceKey", kDeviceKey + 10, SecureCheck::kModelSignature, S_OK},
        LieCase{"ModelSignature", kModelSignature + 5, SecureCheck::kModelSignature, S_OK},
        LieCase{"FirmwareHash", kFirmwareHash + 1, SecureCheck::kDeviceSignature, S_OK},
        LieCase{"DeviceSignature", kDeviceSignature + 40, SecureCheck::kDeviceSignature, S_OK},
        LieCase{"DeviceRandom", kRandom + 3, SecureCheck::kConnectMac, S_OK},
        LieCase{"Mac", kMac + 31, SecureCheck::kConnectMac, S_OK}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecureConnect, AChainThatDoesNotReachTheConfiguredRootIsRefused) {
  Start();
  ferrowyn::tools::TestChain other;
  ASSERT_TRUE(ferrowyn::tools::BuildTestChain(ferrowyn::tools::kTestChainSeed + 1, other));
  SecureSession session(other[ferrowyn::tools::TestCertificate::kRoot]);
  HRESULT result = E_FAIL;
  EXPECT_EQ(Connect(session, result), SecureCheck::kChain);
  EXPECT_FALSE(session.Secure());
}

TEST_F(SecureConnect, AReconnectIsCheckedAgainstTheSessionAndNeedsAConnect) {
  Start();
  SecureSession session(ferrowyn::sim::TestRootAnchor());
  ConnectFacts facts;
  HRESULT result = E_FAIL;
  EXPECT_EQ(session.Reconnect(*unit_, facts, result), SecureCheck::kNotSecure);
  const std::vector<std::string> sent = bridge_->CommandSequence();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "85/03"), 0);  // nothing went to the device
  ASSERT_EQ(session.Connect(*unit_, facts, result), SecureCheck::kNone);
  ASSERT_EQ(session.Reconnect(*unit_, facts, result), SecureCheck::kNone);
  EXPECT_EQ(facts.modelCertificateSize, 807u);
  EXPECT_TRUE(session.Secure());

  rewriter_->Rewrite([](std::span<std::uint8_t> answer) { answer[10] ^= 0x80; }, 0x04);
  EXPECT_EQ(session.Reconnect(*unit_, facts, result), SecureCheck::kReconnectMac);
  EXPECT_FALSE(session.Secure());
}

TEST_F(SecureConnect, AnAuthenticatedIdentificationIsCheckedAndItsValueCannotBeReplayed) {
  Start();
  SecureSession session(ferrowyn::sim::TestRootAnchor());
  HRESULT result = E_FAIL;
  ASSERT_EQ(Connect(session, result), SecureCheck::kNone);
  std::array<std::uint8_t, 32> nonce{};
  ASSERT_EQ(SdcpGenRand(nonce.data(), nonce.size()), SDCP_OK);
  bridge_->PlaceFinger(ferrowyn::sim::Finger::WithNumber(kSecureFinger));
  const ferrowyn::service::MatchOutcome outcome = unit_->IdentifyAuthenticated(nonce);
  ASSERT_EQ(outcome.result, S_OK);
  ASSERT_EQ(outcome.identity.Type, WINBIO_ID_TYPE_SECURE_ID);
  const std::span<const std::uint8_t, 32> identity(outcome.identity.Value.SecureId, 32);
  const std::span<const std::uint8_t> value(outcome.authentication.data(), outcome.authenticationSize);
  EXPECT_TRUE(session.CheckIdentification(nonce, identity, value));

  // The same value for another nonce, or for another identity, is no proof.
  std::array<std::uint8_t, 32> otherNonce = nonce;
  otherNonce[0] ^= 1;
  EXPECT_FALSE(session.CheckIdentification(otherNonce, identity, value));
  std::array<std::uint8_t, 32> otherIdentity = SecureIdentity();
  otherIdentity[31] ^= 1;
  EXPECT_FALSE(session.CheckIdentification(nonce, otherIdentity, value));
  session.End();
  EXPECT_FALSE(session.CheckIdentification(nonce, identity, value));
}

}  // namespace
}  // namespace ferrowyn::testing
