// The authenticated identification through the service host: after a secure connection
// the engine sends the service's nonce, answers the chip's secure identifier and hands the
// chip's authentication value over unchanged, which the host checks against the session
// keys it derived itself.
#include <gtest/gtest.h>

#include <cstring>

#include "common/MocIoctl.h"
#include "sdcp/Sdcp.h"
#include "tests/service/ServiceOnBridge.h"
#include "tests/sim/SecureHost.h"

namespace service_test {
namespace {

using ferrowyn::sim::Finger;
namespace simt = ferrowyn::sim::testing;

class SecureMatchTest : public ServiceOnBridge {
 protected:
  // Connects as the service would, through the driver, and derives the session keys.
  void Connect() {
    std::vector<std::uint8_t> input(ferrowyn::moc::kConnectInputSize, 0);
    input[0] = static_cast<std::uint8_t>(input.size());
    input[4] = 1;  // version
    std::copy(host_.random.begin(), host_.random.end(), input.begin() + 8);
    std::copy(host_.keyPair.begin(), host_.keyPair.begin() + SDCP_PUBLIC_KEY_SIZE, input.begin() + 40);
    const ferrowyn::testing::Reply reply = Send(IOCTL_MOC_CONNECT_SECURE, input, 1206);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    simt::ConnectAnswer answer;
    ASSERT_TRUE(simt::ParseConnectAnswer(reply.output, answer));
    keys_ = simt::HostSessionKeys(host_, answer);
  }

  simt::SecureHost host_ = simt::NewHost();
  SdcpApplicationKeys keys_{};
};

TEST_F(SecureMatchTest, AuthenticationValueIsTheSessionMacOfNonceAndIdentifier) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_NO_FATAL_FAILURE(Connect());
  finger_ = Finger::WithNumber(kSecureFinger);
  std::array<std::uint8_t, 32> nonce{};
  SdcpGenRand(nonce.data(), nonce.size());

  const ferrowyn::service::MatchOutcome outcome = unit_->IdentifyAuthenticated(nonce);
  ASSERT_EQ(outcome.result, S_OK);
  EXPECT_EQ(outcome.identity.Type, WINBIO_ID_TYPE_SECURE_ID);
  EXPECT_EQ(outcome.subFactor, kSecureSubFactor);
  const auto secureId = SecureIdBytes(0x70);
  EXPECT_EQ(std::memcmp(outcome.identity.Value.SecureId, secureId.data(), 32), 0);
  ASSERT_EQ(outcome.authenticationSize, 32u);
  std::array<std::uint8_t, 32> expected{};
  ASSERT_EQ(SdcpMacIdentify(keys_.MacKey, nonce.data(), nonce.size(), secureId.data(), secureId.size(),
                            expected.data(), expected.size()),
            0);
  EXPECT_EQ(outcome.authentication, expected);
  EXPECT_EQ(PostedMatchResult(), 0);
  EXPECT_EQ(CountOf("85/0B"), 1u);  // the nonce went to the chip
}

TEST_F(SecureMatchTest, UnknownFingerIsUnknownAndPostedAsNoMatch) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_NO_FATAL_FAILURE(Connect());
  finger_ = Finger::Unknown();
  const ferrowyn::service::MatchOutcome outcome = unit_->IdentifyAuthenticated({});
  EXPECT_EQ(outcome.result, WINBIO_E_UNKNOWN_ID);
  EXPECT_EQ(outcome.identity.Type, WINBIO_ID_TYPE_NULL);
  EXPECT_EQ(outcome.authenticationSize, 0u);
  EXPECT_EQ(PostedMatchResult(), 11);
}

// A nonce of any other size is refused before the capture's sample reaches the chip's
// identification: the driver takes exactly 32 bytes.
TEST_F(SecureMatchTest, NonceOfAnotherSizeIsRefused) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  std::array<std::uint8_t, 64> nonce{};
  for (const SIZE_T size : {SIZE_T{0}, SIZE_T{31}, SIZE_T{33}, SIZE_T{64}, (SIZE_T{1} << 32) + 32}) {
    bridge_->ClearLog();
    WINBIO_IDENTITY identity{};
    WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
    WINBIO_REJECT_DETAIL reject = 0;
    PUCHAR authentication = nullptr;
    SIZE_T authenticationSize = 0;
    HRESULT result = E_FAIL;
    unit_->Run([&] {
      result = Engine().IdentifyFeatureSetAuthenticated(Pipeline(), nonce.data(), size, &identity, &subFactor, &reject,
                                                        &authentication, &authenticationSize);
    });
    EXPECT_EQ(result, E_INVALIDARG) << size;
    EXPECT_TRUE(Commands().empty()) << size;
  }
}

}  // namespace
}  // namespace service_test
