// The bridge as a device of the Secure Device Connection Protocol, checked from the host's
// side: the connect answer's certificate chains to the model CA, its signatures verify
// under the model and device keys, its MAC under the keys the host derives itself; the
// reconnect and the authenticated identification carry MACs under the same keys; keys and
// firmware key live and die with the device's boots.
#include <mbedtls/pk.h>
#include <mbedtls/sha256.h>
#include <mbedtls/x509_crt.h>

#include <gtest/gtest.h>

#include "tests/sim/SecureHost.h"

namespace ferrowyn::sim {
namespace {

using namespace testing;

// Owns an mbedTLS certificate context for the length of a test. Copying is deleted because the
// context holds heap pointers, which two owners would both free.
class Certificate {
 public:
  // The init comes before the parse so that the destructor can free the context even when parsing
  // fails. The DER bytes are copied by the parser and need not outlive the call.
  explicit Certificate(const std::vector<std::uint8_t>& der) {
    mbedtls_x509_crt_init(&crt_);
    parsed_ = mbedtls_x509_crt_parse_der(&crt_, der.data(), der.size()) == 0;
  }
  ~Certificate() { mbedtls_x509_crt_free(&crt_); }
  Certificate(const Certificate&) = delete;
  Certificate& operator=(const Certificate&) = delete;
  // Check this before get or PublicKey, which have a usable certificate and key to work on only
  // after a successful parse.
  bool parsed() const { return parsed_; }
  mbedtls_x509_crt* get() { return &crt_; }

  // Returns the key as an uncompressed point: the byte 0x04, then X and Y of 32 bytes each, 65 in
  // all. This is the form the connect answer and SdcpVerify use. The certificate must hold an
  // elliptic-curve key.
  Bytes PublicKey() {
    Bytes key(65);
    std::size_t length = 0;
    mbedtls_ecp_write_public_key(mbedtls_pk_ec(crt_.pk), MBEDTLS_ECP_PF_UNCOMPRESSED, &length, key.data(), key.size());
    key.resize(length);
    return key;
  }

 private:
  mbedtls_x509_crt crt_;
  bool parsed_ = false;
};

// Copies into a vector because EXPECT_EQ needs two operands that compare: a span has no equality
// operator, and an array does not compare with a vector.
Bytes ToBytes(std::span<const std::uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); }

// The final 0 selects SHA-256; a 1 would give SHA-224.
Bytes Sha256(const Bytes& data) {
  Bytes digest(32);
  mbedtls_sha256(data.data(), data.size(), digest.data(), 0);
  return digest;
}

// The model's signature over its device key, and the device's over its firmware key.
void ExpectSignaturesVerify(const ConnectAnswer& answer, const Bytes& modelPublicKey) {
  // The signed message is 67 bytes: the prefix C0 00, then the 65-byte device key.
  const Bytes modelDigest = Sha256(Join({{0xC0, 0x00}, answer.devicePublicKey}));
  EXPECT_EQ(
      SdcpVerify(modelPublicKey.data(), modelPublicKey.size(), modelDigest.data(), 32, answer.modelSignature.data()),
      SDCP_OK);
  Bytes firmwareDigest(32);
  // An ASSERT leaves just this helper, not the test that called it, and it compiles here because
  // the helper returns void.
  ASSERT_EQ(SdcpFirmwareDigest(answer.firmwareHash.data(), 32, answer.firmwarePublicKey.data(), 65,
                               firmwareDigest.data(), 32),
            SDCP_OK);
  // Checked under the device key from the answer itself, which the model signature above has
  // vouched for. Trust thus runs from model key to device key to firmware key.
  EXPECT_EQ(SdcpVerify(answer.devicePublicKey.data(), 65, firmwareDigest.data(), 32, answer.deviceSignature.data()),
            SDCP_OK);
}

// Computes the MAC with no help from the bridge: session keys from the host's private key and the
// answer, then a hash over the certificate, both public keys, the claim block and the model
// signature. The results agree only if the bridge derived the same MAC key and sent the claim it
// hashed.
Bytes ExpectedConnectMac(const SecureHost& host, const ConnectAnswer& answer) {
  const SdcpApplicationKeys keys = HostSessionKeys(host, answer);
  const Bytes claim = answer.ClaimBlock();
  Bytes claimHash(32), mac(32);
  SdcpHashClaim(answer.certificate.data(), answer.certificate.size(), answer.devicePublicKey.data(), 65,
                answer.firmwarePublicKey.data(), 65, claim.data(), answer.modelSignature.data(), claimHash.data(), 32);
  SdcpMacConnect(keys.MacKey, claimHash.data(), 32, mac.data(), 32);
  return mac;
}

// Checks the answer in layers: its layout against the bridge's own facts, the certificate chain,
// the signatures, and last the MAC, which ties the claim to this host's key and random.
TEST(SecureConnect, AnswerChecksOutFromTheHostSide) {
  Bridge bridge;
  const SecureHost host = NewHost();
  const HostExchange result = Connect(bridge, host);
  ASSERT_EQ(result.statusBlock, Ok());
  ConnectAnswer answer;
  ASSERT_TRUE(ParseConnectAnswer(result.in, answer));
  const SecureFacts facts = bridge.Secure();
  ASSERT_TRUE(facts.ready);

  // Layout: random and MAC of 32 bytes, the claim of the bridge's own values; the read for
  // 1206 bytes is short by what the certificate lacks of the longest one.
  EXPECT_EQ(answer.length, result.in.size());
  // The fixed part is 360 bytes: 2 + 32 for the random, 2 for the claim length, 290 for the claim
  // without its certificate (65 + 65 + 32 + 64 + 64), and 2 + 32 for the MAC. A read of 1206
  // therefore has room for a certificate of 846 bytes.
  EXPECT_EQ(result.in.size(), facts.modelCertificate.size() + 360);
  EXPECT_EQ(answer.deviceRandom.size(), 32u);
  EXPECT_EQ(answer.mac.size(), 32u);
  EXPECT_EQ(answer.certificate, facts.modelCertificate);
  EXPECT_EQ(answer.devicePublicKey, ToBytes(facts.devicePublicKey));
  EXPECT_EQ(answer.firmwarePublicKey, ToBytes(facts.firmwarePublicKey));
  EXPECT_EQ(answer.firmwareHash, ToBytes(facts.firmwareHash));

  // The model certificate chains to the model CA and carries the model key.
  Certificate ca(facts.modelCaCertificate), model(answer.certificate);
  // Stops here on a bad parse, since the verification and the key export below need both
  // certificates.
  ASSERT_TRUE(ca.parsed() && model.parsed());
  std::uint32_t flags = 0;
  // No host name, revocation list or callback is given, so this checks the chain itself; flags
  // tells on failure which check did not hold.
  EXPECT_EQ(mbedtls_x509_crt_verify(model.get(), ca.get(), nullptr, nullptr, &flags, nullptr, nullptr), 0) << flags;
  EXPECT_EQ(model.PublicKey(), ToBytes(facts.modelPublicKey));

  // Uses the key taken out of the certificate, not the one in the facts, as a host has nothing
  // else to go by.
  ExpectSignaturesVerify(answer, model.PublicKey());
  EXPECT_EQ(answer.mac, ExpectedConnectMac(host, answer));
  EXPECT_TRUE(bridge.Secure().sessionKeys);
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

// Connects to get keys, then sends a new random. The expected MAC covers that random under the MAC
// key from the connect, so the bridge must have kept its session. Request and reply are each 34
// bytes: a u16 length of 32, then 32 bytes.
TEST(SecureConnect, ReconnectAnswersTheMacOfItsRandomUnderTheSessionKeys) {
  Bridge bridge;
  const SecureHost host = NewHost();
  ConnectAnswer answer;
  ASSERT_TRUE(ParseConnectAnswer(Connect(bridge, host).in, answer));
  const SdcpApplicationKeys keys = HostSessionKeys(host, answer);

  std::array<std::uint8_t, 32> random{};
  SdcpGenRand(random.data(), random.size());
  ASSERT_EQ(Command(bridge, 0x85, 0x03, 0, 0, 34, ReconnectData(random)).statusBlock, Ok());
  const HostExchange reply = Command(bridge, 0x45, 0x04, 0, 0, 34);
  Bytes mac(32);
  SdcpMacReconnect(keys.MacKey, random.data(), 32, mac.data(), 32);
  EXPECT_EQ(reply.in, Join({{32, 0}, mac}));
  EXPECT_EQ(reply.statusBlock, Ok());
}

// Whether a reconnect finds session keys: the device decides, as its boots and hooks say.
struct ReconnectCase {
  const char* name;
  // When false, the reconnect is the first secure command the bridge sees.
  bool connectFirst;
  // Runs between the connect and the reconnect; empty when nothing happens there.
  std::function<void(Bridge&)> then;
  // The bridge's behaviour switch that lets a reconnect through although no session keys exist.
  bool acceptWithoutKeys;
  Bytes status;  // of 85/03
};

void PrintTo(const ReconnectCase& c, std::ostream* os) { *os << c.name; }

class ReconnectKeys : public ::testing::TestWithParam<ReconnectCase> {};

// The status of 85/03 sets what 45/04 must give: a 34-byte reply after an accepted reconnect, no
// data and status 0x04 after a refused one. The host's keys are not kept, so with a session the
// reply's size is checked and not its MAC.
TEST_P(ReconnectKeys, DecideTheAnswer) {
  const ReconnectCase& c = GetParam();
  BridgeConfig config;
  config.behaviour.acceptReconnectWithoutKeys = c.acceptWithoutKeys;
  Bridge bridge(config);
  if (c.connectFirst) ASSERT_EQ(Connect(bridge, NewHost()).statusBlock, Ok());
  if (c.then) c.then(bridge);
  // The rest of the array is zero. A fixed value will do, because the cases turn on whether keys
  // exist and not on the random.
  const std::array<std::uint8_t, 32> random{9, 9, 9};
  EXPECT_EQ(Command(bridge, 0x85, 0x03, 0, 0, 34, ReconnectData(random)).statusBlock, c.status);
  const HostExchange reply = Command(bridge, 0x45, 0x04, 0, 0, 34);
  if (c.status == Ok()) {
    EXPECT_EQ(reply.in.size(), 34u);
    // With no key to compute a MAC, the bridge fills its place with 32 zero bytes.
    if (!c.connectFirst) EXPECT_EQ(reply.in, Join({{32, 0}, Bytes(32, 0)}));
  } else {
    EXPECT_EQ(reply.in, Bytes{});
    EXPECT_EQ(reply.statusBlock, StatusBytes(0x04));
  }
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

// The startup command 05/13 leaves the session keys in place, while a power cycle, the reboot
// command 06/06 and ClearSecureSession drop them. Command 06/06 goes through Exchange directly
// because the host must make no status read after it.
INSTANTIATE_TEST_SUITE_P(
    Sessions, ReconnectKeys,
    ::testing::Values(
        ReconnectCase{"NoConnect", false, {}, false, StatusBytes(0x07)},
        ReconnectCase{"NoConnectAccepted", false, {}, true, Ok()},
        ReconnectCase{"AfterStartup", true, [](Bridge& b) { Command(b, 0x05, 0x13); }, false, Ok()},
        ReconnectCase{"AfterPowerCycle", true, [](Bridge& b) { b.PowerCycle(); }, false, StatusBytes(0x07)},
        ReconnectCase{"AfterPostUpdateReboot", true,
                      [](Bridge& b) { testing::Exchange(b, MakeCommandBlock(0x06, 0x06), {}, /*statusBlock=*/false); },
                      false, StatusBytes(0x07)},
        ReconnectCase{"AfterClearSecureSession", true, [](Bridge& b) { b.ClearSecureSession(); }, false,
                      StatusBytes(0x07)}),
    [](const auto& info) { return std::string(info.param.name); });

// One byte overwritten in otherwise good connect data. The total stays 101 bytes, so the command
// is framed correctly and the refusal is about its content.
struct BadConnectCase {
  const char* name;
  // Offsets follow the layout: 0 is the random's length, 34 (2 + 32) the key's length, 36 the
  // key's format byte, and 100 the last byte of its Y coordinate.
  std::size_t offset;  // into ConnectData
  std::uint8_t value;
};

void PrintTo(const BadConnectCase& c, std::ostream* os) { *os << c.name; }

class RefusedConnect : public ::testing::TestWithParam<BadConnectCase> {};

// The refusal is status 0x02. The read that follows shows that no partial answer was left behind:
// it gets no data and status 0x04, the same as with no connect at all.
TEST_P(RefusedConnect, LeavesNoAnswerAndNoKeys) {
  Bridge bridge;
  Bytes data = ConnectData(NewHost());
  data[GetParam().offset] = GetParam().value;
  EXPECT_EQ(Command(bridge, 0x85, 0x01, 0, 0, 101, data).statusBlock, StatusBytes(0x02));
  const HostExchange read = Command(bridge, 0x45, 0x02, 0, 0, 1206);
  EXPECT_EQ(read.in, Bytes{});
  EXPECT_EQ(read.statusBlock, StatusBytes(0x04));
  EXPECT_FALSE(bridge.Secure().sessionKeys);
}

INSTANTIATE_TEST_SUITE_P(ConnectData, RefusedConnect,
                         ::testing::Values(BadConnectCase{"RandomLength31", 0, 31},
                                           BadConnectCase{"KeyLength64", 34, 64},
                                           BadConnectCase{"CompressedKey", 36, 0x02},
                                           BadConnectCase{"KeyOffTheCurve", 100, 0x5A}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecureConnect, ReadBeforeAnyConnectGetsNothing) {
  Bridge bridge;
  const HostExchange read = Command(bridge, 0x45, 0x02, 0, 0, 1206);
  EXPECT_EQ(read.in, Bytes{});
  EXPECT_EQ(read.statusBlock, StatusBytes(0x04));
}

// Compares facts taken on both sides of a power cycle, then connects again. The signatures must
// verify with the new firmware key, so the device key that survived has to have signed it anew.
TEST(SecureBoot, EachBootBringsANewFirmwareKeyAndKeepsTheDeviceKey) {
  Bridge bridge;
  // A copy, so it still holds the first boot's values after the power cycle.
  const SecureFacts first = bridge.Secure();
  bridge.PowerCycle();
  const SecureFacts second = bridge.Secure();
  // Building the bridge already counts as the first boot.
  EXPECT_EQ(first.boots, 1u);
  EXPECT_EQ(second.boots, 2u);
  EXPECT_NE(second.firmwarePublicKey, first.firmwarePublicKey);
  EXPECT_EQ(second.devicePublicKey, first.devicePublicKey);
  EXPECT_EQ(second.firmwareHash, first.firmwareHash);

  const SecureHost host = NewHost();
  ConnectAnswer answer;
  ASSERT_TRUE(ParseConnectAnswer(Connect(bridge, host).in, answer));
  // The answer must present the current boot's key and not the one from before the power cycle.
  EXPECT_EQ(answer.firmwarePublicKey, ToBytes(second.firmwarePublicKey));
  ExpectSignaturesVerify(answer, ToBytes(second.modelPublicKey));
  EXPECT_EQ(answer.mac, ExpectedConnectMac(host, answer));
}

// The two bridges differ in the firmware version alone, so the version has to enter the hash.
TEST(SecureBoot, NewFirmwareVersionIsANewFirmwareHash) {
  BridgeState state;
  state.firmwareVersion = 0x02050000;
  EXPECT_NE(Bridge(state).Secure().firmwareHash, Bridge().Secure().firmwareHash);
}

// Two bridges from the default state agree in certificate, device key and first-boot firmware key,
// which makes runs repeatable; another seed changes the certificate and the device key.
TEST(SecureCredentials, FollowTheSeed) {
  Bridge first, second;
  BridgeState other;
  other.secureSeed = 7;
  Bridge third(other);
  EXPECT_EQ(first.Secure().modelCertificate, second.Secure().modelCertificate);
  EXPECT_EQ(first.Secure().devicePublicKey, second.Secure().devicePublicKey);
  EXPECT_EQ(first.Secure().firmwarePublicKey, second.Secure().firmwarePublicKey);
  EXPECT_NE(first.Secure().modelCertificate, third.Secure().modelCertificate);
  EXPECT_NE(first.Secure().devicePublicKey, third.Secure().devicePublicKey);
}

// The certificate is 807 filler bytes that the bridge presents unchanged, so there is nothing to
// parse. The signatures are checked with the public half of the key pair made here, which proves
// that the bridge signs with the private half it was given.
TEST(SecureCredentials, OutsideModelCertificateIsPresentedAndItsKeySigns) {
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> modelKey{};
  ASSERT_EQ(SdcpKeyGen(modelKey.data()), SDCP_OK);
  BridgeConfig config;
  // The private key starts at offset 65 of the pair, after the public key.
  config.model = ModelCredentials{
      Bytes(807, 0x30), Secret<32>(std::span<const std::uint8_t, 32>(modelKey.data() + 65, 32)), Bytes{1, 2, 3}};
  Bridge bridge(config);
  const SecureHost host = NewHost();
  const HostExchange result = Connect(bridge, host);
  ConnectAnswer answer;
  ASSERT_TRUE(ParseConnectAnswer(result.in, answer));
  // 807 + 360 bytes of fixed layout.
  EXPECT_EQ(result.in.size(), 1167u);
  // Offset 34 lies past the random and its length (2 + 32). The claim is 807 + 290 = 1097 bytes.
  EXPECT_EQ(ReadU16(result.in, 34), 1097);  // claim length
  EXPECT_EQ(answer.certificate, Bytes(807, 0x30));
  EXPECT_EQ(bridge.Secure().modelCaCertificate, (Bytes{1, 2, 3}));
  ExpectSignaturesVerify(answer, Bytes(modelKey.begin(), modelKey.begin() + 65));
  EXPECT_EQ(answer.mac, ExpectedConnectMac(host, answer));
}

// A bridge in a secure connection with one host, whose session keys the test knows.
class SecureSession : public ::testing::Test {
 protected:
  void SetUp() override {
    BridgeState state;
    state.enrollSamples = 2;
    bridge_.emplace(state);
    ConnectAnswer answer;
    ASSERT_TRUE(ParseConnectAnswer(Connect(*bridge_, host_).in, answer));
    keys_ = HostSessionKeys(host_, answer);
  }
  void TearDown() override { EXPECT_EQ(bridge_->Audit(), ""); }

  // 45/09 on the slot, the samples of the finger, 85/0A: the begin's nonce.
  Bytes EnrolSecurely(std::uint8_t slot, const Bytes& identity, std::uint8_t subFactor, const Finger& finger) {
    // The slot goes into parameter 2, and the 32 bytes read are the nonce.
    const HostExchange begin = Command(*bridge_, 0x45, 0x09, slot, 0, 32);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(begin.statusBlock, Ok());
    for (int i = 0; i < 2; ++i) Sample(*bridge_, kEnrolPurpose, finger);
    EXPECT_EQ(Command(*bridge_, 0x85, 0x0A, subFactor, 0, 32, identity).statusBlock, Ok());
    return begin.in;
  }

  HostExchange IdentifySecurely(const Bytes& nonce, const Finger& finger, std::uint8_t lockCode = 1) {
    Sample(*bridge_, kIdentifyPurpose, finger);
    EXPECT_EQ(Command(*bridge_, 0x85, 0x0B, 0, 0, 32, nonce).statusBlock, Ok());
    return Command(*bridge_, 0x45, 0x0C, 0, lockCode, 74);
  }

  std::optional<Bridge> bridge_;
  // GoogleTest builds a new fixture for each test, so each gets its own host key and random.
  SecureHost host_ = NewHost();
  SdcpApplicationKeys keys_{};
};

// The nonce must be filled in, not left zero, and must change from one begin to the next. The slot
// is read back from the bridge's state to show that the commit stored both sub-factor and
// identity.
TEST_F(SecureSession, AuthenticatedBeginAnswersANonceAndTheSecureCommitWritesTheSlot) {
  const Bytes nonce = EnrolSecurely(1, SecureId(0x70), 3, Finger::WithNumber(5));
  ASSERT_EQ(nonce.size(), 32u);
  EXPECT_NE(nonce, Bytes(32, 0));
  const TemplateSlot slot = bridge_->State().slots[1];
  EXPECT_EQ(slot.inUse, 1);
  EXPECT_EQ(slot.subFactor, 3);
  EXPECT_EQ(ToBytes(slot.identity), SecureId(0x70));
  // The next begin has a nonce of its own.
  EXPECT_NE(Command(*bridge_, 0x45, 0x09, 2, 0, 32).in, nonce);
}

// A host that begins in a plain session (after its start-up command) and reconnects before
// the commit uses the secure commit on the plain begin's enrolment.
TEST_F(SecureSession, SecureCommitNeedsNoAuthenticatedBegin) {
  Command(*bridge_, 0x05, 0x13);
  EXPECT_EQ(Command(*bridge_, 0x05, 0x20, 4).statusBlock, Ok());
  for (int i = 0; i < 2; ++i) Sample(*bridge_, kEnrolPurpose);
  Bytes reconnect{32, 0};
  reconnect.resize(34, 0x11);
  EXPECT_EQ(Command(*bridge_, 0x85, 0x03, 0, 0, 34, reconnect).statusBlock, Ok());
  EXPECT_EQ(Command(*bridge_, 0x85, 0x0A, 2, 0, 32, SecureId(1)).statusBlock, Ok());
  EXPECT_EQ(bridge_->State().slots[4].inUse, 1);
}

// Once a host has connected securely, the plain forms of begin, commit and identify are
// refused; an exchange between the two halves of an authenticated identification breaks
// it up.
TEST_F(SecureSession, PlainFormsAreRefusedAndTheIdentifyHalvesBelongTogether) {
  bridge_->ExpectViolation(ViolationKind::DeviceState, 3);
  EXPECT_EQ(Command(*bridge_, 0x05, 0x20, 4).statusBlock, StatusBytes(0x04));
  EXPECT_EQ(Command(*bridge_, 0x85, 0x21, 1, 0, 32, SecureId(1)).statusBlock, StatusBytes(0x04));
  Sample(*bridge_, kIdentifyPurpose);
  EXPECT_EQ(Command(*bridge_, 0x45, 0x22, 0, 2, 42).statusBlock, StatusBytes(0x04));
  EXPECT_TRUE(bridge_->Activity().match.ready) << "a refused identification consumes no sample";

  EXPECT_EQ(Command(*bridge_, 0x85, 0x0B, 0, 0, 32, SecureId(0xA0)).statusBlock, Ok());
  bridge_->ExpectViolation(ViolationKind::Interleaved);
  EXPECT_EQ(Command(*bridge_, 0x45, 0x0E, 0, 0, 350).statusBlock, Ok());
  EXPECT_EQ(Command(*bridge_, 0x45, 0x0C, 0, 2, 74).statusBlock, Ok());
}

// A read of the connect answer shorter than the answer loses part of it.
TEST_F(SecureSession, ConnectAnswerReadShorterThanTheAnswer) {
  bridge_->ExpectViolation(ViolationKind::ReadLength);
  EXPECT_EQ(Connect(*bridge_, host_, 10).in.size(), 10u);
}

// Connect answers the relay must refuse: a claim length that fits no certificate, or one
// changed byte of the model certificate.
TEST_F(SecureSession, MalformedConnectAnswers) {
  for (ConnectDefect defect : {ConnectDefect::ClaimLength, ConnectDefect::CertificateByte}) {
    ConnectAnswer good;
    ASSERT_TRUE(ParseConnectAnswer(Connect(*bridge_, host_).in, good));
    ASSERT_TRUE(bridge_->Inject(Fault::MalformedConnect(defect).AtCommand(0x45, 0x02)));
    const Bytes bad = Connect(*bridge_, host_).in;
    const std::size_t claimAt = 2 + 32;
    const Bytes goodBytes = Connect(*bridge_, host_).in;
    ASSERT_EQ(bad.size(), goodBytes.size());
    if (defect == ConnectDefect::ClaimLength) {
      EXPECT_EQ(ReadU16(bad, claimAt), ReadU16(goodBytes, claimAt) + 1);
    } else {
      EXPECT_EQ(ReadU16(bad, claimAt), ReadU16(goodBytes, claimAt));
      EXPECT_NE(Bytes(bad.begin() + claimAt + 2, bad.begin() + claimAt + 40),
                Bytes(goodBytes.begin() + claimAt + 2, goodBytes.begin() + claimAt + 40));
    }
  }
  EXPECT_EQ(bridge_->UnfiredFaults(), 0u);
}

// The MAC covers the host's nonce and then the matched identity, under the key from the connect,
// so a reply cannot be reused for another nonce.
TEST_F(SecureSession, AuthenticatedIdentifyCarriesTheMacOfNonceAndIdentity) {
  EnrolSecurely(1, SecureId(0x70), 3, Finger::WithNumber(5));
  const Bytes nonce = SecureId(0xA0);
  const HostExchange result = IdentifySecurely(nonce, Finger::WithNumber(5));
  Bytes mac(32);
  const Bytes identity = SecureId(0x70);
  SdcpMacIdentify(keys_.MacKey, nonce.data(), 32, identity.data(), 32, mac.data(), 32);
  // The match info reads slot 1, score 90, a u32 count of 1, lock code 1 and a final 0. The parts
  // add up to 2 + 32 + 32 + 8 = 74 bytes.
  EXPECT_EQ(result.in, Join({{0, 3}, identity, mac, {1, 90, 1, 0, 0, 0, 1, 0}}));
  EXPECT_EQ(result.statusBlock, Ok());
}

// Verdict 11 comes with status 0, since no match is a valid result. Identity and MAC are 64 zero
// bytes, while the match info is still filled in, with slot 0xFF and lock code 2.
TEST_F(SecureSession, AuthenticatedIdentifyOfAnUnknownFingerAuthenticatesNothing) {
  EnrolSecurely(1, SecureId(0x70), 3, Finger::WithNumber(5));
  const HostExchange result = IdentifySecurely(SecureId(0xA0), Finger::Unknown(), 2);
  EXPECT_EQ(result.in, Join({{11, 0}, Bytes(64, 0), {0xFF, 0, 1, 0, 0, 0, 2, 0}}));
  EXPECT_EQ(result.statusBlock, Ok());
}

TEST_F(SecureSession, ResultWithoutNonceIsNoUsableSample) {
  Sample(*bridge_, kIdentifyPurpose);
  bridge_->ExpectViolation(ViolationKind::DeviceState);
  const HostExchange result = Command(*bridge_, 0x45, 0x0C, 0, 2, 74);
  EXPECT_EQ(result.in, Join({{12}, Bytes(73, 0)}));
  EXPECT_EQ(result.statusBlock, StatusBytes(0x04));
}

// The secure forms without a secure connection.
struct KeylessCase {
  const char* name;
  std::array<std::uint8_t, 12> block;
  // Empty for a command with IN data. Otherwise it must be as long as the block declares, or the
  // case would breach the framing.
  Bytes out;
};

void PrintTo(const KeylessCase& c, std::ostream* os) { *os << c.name; }

class WithoutSessionKeys : public ::testing::TestWithParam<KeylessCase> {};

// Status 0x07 means missing keys here, the same code a reconnect without keys gets. For the
// command with IN data, the read succeeds with no bytes and the status read still follows, so the
// refusal is no violation.
TEST_P(WithoutSessionKeys, SecureCommandIsRefused) {
  Bridge bridge;
  Command(bridge, 0x05, 0x20, 0);  // an enrolment is open, so only the keys are missing
  const HostExchange result = testing::Exchange(bridge, GetParam().block, GetParam().out);
  EXPECT_EQ(result.in, Bytes{});
  EXPECT_EQ(result.statusBlock, StatusBytes(0x07));
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

// One command from each secure step that needs keys: the begin that returns a nonce, the commit,
// and the nonce for an identification.
INSTANTIATE_TEST_SUITE_P(
    Commands, WithoutSessionKeys,
    ::testing::Values(KeylessCase{"AuthenticatedBegin", MakeCommandBlock(0x45, 0x09, 1, 0, 0, 32), {}},
                      KeylessCase{"SecureCommit", MakeCommandBlock(0x85, 0x0A, 1, 0, 0, 32), Bytes(32, 1)},
                      KeylessCase{"IdentifyNonce", MakeCommandBlock(0x85, 0x0B, 0, 0, 0, 32), Bytes(32, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrowyn::sim
