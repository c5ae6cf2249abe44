// The secure connection through the driver: what goes on the wire for a connect and a
// reconnect, what comes back to the client, and when the session turns secure.
#include "common/LittleEndian.h"
#include "sdcp/Sdcp.h"
#include "tests/passthrough/PassThroughFixture.h"
#include "tests/sim/DeviceSteps.h"

namespace passthrough_test {
namespace {

using ferrowyn::sim::testing::Join;

using SecureConnection = PassThroughTest;

TEST_F(SecureConnection, ConnectSendsTheHostValuesAndRelaysTheWholeAnswer) {
  EXPECT_EQ(Send(IOCTL_MOC_GET_CONNECT_FLAG, {}, 1).output, Bytes{0});
  ClearLog();
  const Reply reply = Send(IOCTL_MOC_CONNECT_SECURE, ConnectInput(secureHost_, 0), 1206);
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, 1206u);

  ASSERT_EQ(Commands(), (std::vector<std::string>{"85/01", "45/02"}));
  const auto records = Records();
  const Bytes random(secureHost_.random.begin(), secureHost_.random.end());
  const Bytes key(secureHost_.PublicKey(), secureHost_.PublicKey() + 65);
  EXPECT_EQ(records[0].dataOut, Join({{32, 0}, random, {65, 0}, key}));
  EXPECT_EQ(records[1].block.length, 1206);
  // The device's answer (as long as its model certificate makes it), then zeros.
  const Bytes& answer = records[1].dataIn;
  ASSERT_LT(answer.size(), 1206u);
  EXPECT_EQ(answer.size(), ferrowyn::moc::connect_response::Size(bridge_->Secure().modelCertificate.size()));
  EXPECT_EQ(reply.output, Join({answer, Bytes(1206 - answer.size(), 0)}));

  // The answer checks out from the host's side: its MAC is over the claim, under the keys
  // the host derives from its own private key.
  ferrowyn::sim::testing::ConnectAnswer parsed;
  ASSERT_TRUE(ferrowyn::sim::testing::ParseConnectAnswer(reply.output, parsed));
  const SdcpApplicationKeys keys = ferrowyn::sim::testing::HostSessionKeys(secureHost_, parsed);
  const Bytes claim = parsed.ClaimBlock();
  Bytes claimHash(32), mac(32);
  ASSERT_EQ(SdcpHashClaim(parsed.certificate.data(), parsed.certificate.size(), parsed.devicePublicKey.data(), 65,
                          parsed.firmwarePublicKey.data(), 65, claim.data(), parsed.modelSignature.data(),
                          claimHash.data(), 32),
            0);
  ASSERT_EQ(SdcpMacConnect(keys.MacKey, claimHash.data(), 32, mac.data(), 32), 0);
  EXPECT_EQ(parsed.mac, mac);

  EXPECT_EQ(Session().SecureSessionFlag, 1u);
  EXPECT_EQ(Bytes(Session().HostRandom.begin(), Session().HostRandom.end()), random);
  EXPECT_EQ(Bytes(Session().HostPublicKey.begin(), Session().HostPublicKey.end()), key);
  EXPECT_EQ(Send(IOCTL_MOC_GET_CONNECT_FLAG, {}, 1).output, Bytes{1});
}

TEST_F(SecureConnection, ReconnectSendsItsRandomAndRelaysTheMac) {
  ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
  const ferrowyn::sim::testing::SecureHost again = ferrowyn::sim::testing::NewHost();
  const Bytes keyBefore(Session().HostPublicKey.begin(), Session().HostPublicKey.end());
  ClearLog();

  // Exactly 40 bytes: the header and the random, no key.
  const Reply reply = Send(IOCTL_MOC_CONNECT_SECURE, ConnectInput(again, 1, 40), 34);
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, 34u);
  ASSERT_EQ(Commands(), (std::vector<std::string>{"85/03", "45/04"}));
  const Bytes random(again.random.begin(), again.random.end());
  EXPECT_EQ(Records()[0].dataOut, Join({{32, 0}, random}));
  EXPECT_EQ(Records()[1].block.length, 34);
  Bytes mac(32);
  SdcpMacReconnect(keys_.MacKey, again.random.data(), 32, mac.data(), 32);
  EXPECT_EQ(reply.output, Join({{32, 0}, mac}));
  // A reconnect keeps the key of the connect.
  EXPECT_EQ(Bytes(Session().HostPublicKey.begin(), Session().HostPublicKey.end()), keyBefore);
  EXPECT_EQ(Bytes(Session().HostRandom.begin(), Session().HostRandom.end()), random);
}

TEST_F(SecureConnection, RefusedReconnectLeavesTheSessionPlain) {
  const Reply reply = Send(IOCTL_MOC_CONNECT_SECURE, ConnectInput(secureHost_, 1, 40), 34);
  // The device has no session keys: status 7 on 85/03, and no answer is read.
  EXPECT_EQ(reply.status, STATUS_DATA_ERROR);
  EXPECT_EQ(reply.information, 0u);
  EXPECT_EQ(Commands(), std::vector<std::string>{"85/03"});
  EXPECT_EQ(TracedErrorCodes(), std::vector<ULONG>{Code(0x02, 5, 23)});
  EXPECT_EQ(Session().SecureSessionFlag, 0u);
  // The request reached the driver all the same.
  EXPECT_EQ(Send(IOCTL_MOC_GET_CONNECT_FLAG, {}, 1).output, Bytes{1});
  // So the next enrolment begin is the plain one.
  ClearLog();
  EXPECT_EQ(Send(IOCTL_MOC_ENROLL_BEGIN, {0}).status, STATUS_SUCCESS);
  EXPECT_EQ(Commands(), std::vector<std::string>{"05/20"});
}

TEST_F(SecureConnection, FailedConnectAfterASecureOneKeepsTheSessionSecure) {
  ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
  bridge_->Inject(ferrowyn::sim::Fault::FailedStatus(2).AtCommand(0x85, 0x01));
  const Reply reply = Send(IOCTL_MOC_CONNECT_SECURE, ConnectInput(ferrowyn::sim::testing::NewHost(), 0), 1206);
  EXPECT_EQ(reply.status, STATUS_DATA_ERROR);
  EXPECT_EQ(Session().SecureSessionFlag, 1u);
}

class ReconnectWithoutKeys : public PassThroughTest {
  void Configure(ferrowyn::sim::BridgeConfig& config) override { config.behaviour.acceptReconnectWithoutKeys = true; }
};

TEST_F(ReconnectWithoutKeys, ThatTheDeviceAcceptsMakesTheSessionSecure) {
  const Reply reply = Send(IOCTL_MOC_CONNECT_SECURE, ConnectInput(secureHost_, 1, 40), 34);
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.output, Join({{32, 0}, Bytes(32, 0)}));
  EXPECT_EQ(Session().SecureSessionFlag, 1u);
}

}  // namespace
}  // namespace passthrough_test
