// The key schedule: SdcpKdf's byte layout, the master secret and the application keys,
// run from both ends of a connection.
//
// Known answers here were computed with OpenSSL (its KBKDF in counter mode, which lays a
// block out as counter, label, 0x00, context, length in bits; its ECDH, HMAC and
// AES-CBC), an implementation independent of this one.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "sdcp/SdcpContexts.h"
#include "tests/sdcp/ReferenceHmac.h"
#include "tests/sdcp/SdcpTestData.h"

namespace {

using namespace sdcp_test;

// kKey32 is a prefix of kKey100, so two vectors that differ in key length alone show that the
// bytes past the 32nd count. kKey100 has to stay first, because these objects are initialised in
// order of definition.
const ByteVector kKey100 = Pattern(100, 3, 7);
const ByteVector kKey32(kKey100.begin(), kKey100.begin() + 32);

// output holds the expected bytes and also sets the length requested. That length is hashed into
// each block, so a short output is not a prefix of a longer one, and a vector cannot be shortened
// by cutting its digits.
struct KdfVector {
  const char* name;
  ByteVector key;
  const char* label;
  ByteVector context;
  const char* output;
};

// The outputs are 16, 16, 33 and 80 bytes long: two cut first blocks, one byte taken from a second
// block, and 32 + 32 + 16 over three blocks.
std::vector<KdfVector> KdfVectors() {
  return {
      {"HundredByteKeyIsUsedWhole", kKey100, "label", Hex("0a0b0c"), "0264470d6fe89146784909907cccaeb2"},
      {"ItsFirst32BytesGiveAnother", kKey32, "label", Hex("0a0b0c"), "a633a0a724e6d535019fc8dc9c9f06f6"},
      {"EmptyLabelNoContext33Bytes",
       kKey32,
       "",
       {},
       "b4e380fb89aa0b48bf177e6233843cff1658d805260df82cdbeaee36e8a5adc99e"},
      {"ThreeBlocks", kKey32, "x", Pattern(5),
       "57cb11d2b489d1232eedae25de25eb0bc5566b003705f24e08b30bbb7ab6b19aa10ed0e4b66f5c64bab3a0ac87899cc9e6b3d310f1cd"
       "85d47be9c054bf6923543673769aff08a1498a01c56f6f07b46b"},
  };
}

class SdcpKdfVectors : public testing::TestWithParam<KdfVector> {};

TEST_P(SdcpKdfVectors, MatchesAnIndependentImplementation) {
  const KdfVector& vector = GetParam();
  const ByteVector expected = Hex(vector.output);
  ByteVector output(expected.size());
  // An empty context goes in as a null pointer with length 0. The label has no length argument, so
  // it ends at its terminator.
  ASSERT_EQ(SdcpKdf(vector.key.data(), vector.key.size(), vector.label,
                    vector.context.empty() ? nullptr : vector.context.data(), vector.context.size(), output.data(),
                    output.size()),
            0);
  EXPECT_EQ(ToHex(output), vector.output);
}

INSTANTIATE_TEST_SUITE_P(Vectors, SdcpKdfVectors, testing::ValuesIn(KdfVectors()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SdcpKdf, ThirtyThreeBytesRunTwoBlocksWithTheLengthInBits) {
  const ByteVector context = Hex("c0ffee");
  ByteVector output(33);
  ASSERT_EQ(SdcpKdf(kKey32.data(), 32, "lbl", context.data(), context.size(), output.data(), output.size()), 0);
  // The expected blocks are rebuilt with the reference HMAC. 33 bytes are 264 bits, or 0x108, and
  // both blocks carry this total rather than the number of bytes they supply themselves.
  const ByteVector block1 = Hmac(kKey32, Concat({Hex("00000001"), Text("lbl"), Hex("00"), context, Hex("00000108")}));
  const ByteVector block2 = Hmac(kKey32, Concat({Hex("00000002"), Text("lbl"), Hex("00"), context, Hex("00000108")}));
  EXPECT_EQ(ByteVector(output.begin(), output.begin() + 32), block1);
  // Block 2 contributes just its first byte; the other 31 are dropped.
  EXPECT_EQ(output[32], block2[0]);
}

TEST(SdcpKdf, ZeroLengthWritesNothing) {
  ByteVector output(8, 0x5a);
  // A zero length counts as success, not as an error, and the prefilled bytes show that the buffer
  // was left alone.
  EXPECT_EQ(SdcpKdf(kKey32.data(), 32, "label", nullptr, 0, output.data(), 0), 0);
  EXPECT_EQ(output, ByteVector(8, 0x5a));
}

TEST(SdcpKdf, PresentEmptyContextEqualsMissingContext) {
  // The array holds nonzero bytes, so reading them in spite of the zero length would change the
  // output.
  const std::uint8_t context[4] = {1, 2, 3, 4};
  ByteVector withPointer(40);
  ByteVector withoutPointer(40);
  ASSERT_EQ(SdcpKdf(kKey32.data(), 32, "label", context, 0, withPointer.data(), 40), 0);
  ASSERT_EQ(SdcpKdf(kKey32.data(), 32, "label", nullptr, 0, withoutPointer.data(), 40), 0);
  EXPECT_EQ(withPointer, withoutPointer);
}

// One connection with fixed keys and nonces; every value checked against OpenSSL.
struct FixedConnection {
  // The values build on one another: the nonces and the fixed key pairs give masterSecret, that
  // gives applicationKeys, and those give connectMac, iv and ciphertext. After changing an input,
  // recompute everything that follows from it with the independent implementation.
  ByteVector firstNonce = Pattern(32, 0x00);
  ByteVector secondNonce = Pattern(32, 0xa0);
  const char* masterSecret = "61a7c0ae65319bf03a9e35fbb439f81c8f8b6fed29894891b4d17f9d6cffc672";
  const char* masterSecretSwappedNonces = "b14975d934a7a6c377f3ffce8b174ba39f704444a38b3ade9580e1e3e30b0b10";
  const char* applicationKeys =
      "99d5d215d04f0042c9f947ae4e947399142c6ac5cd931d09745ee0223e38c2e6"
      "6a2873c313aa8837eb659b469d67f79872f1fe82c791ae703bed69b91768b089";
  ByteVector claimHash = Pattern(32, 0x40);
  const char* connectMac = "6a4bf5dfdf6ae6f8a196c072a659ac7d17c4dbf183258b3217179fef8398f516";
  // The IV is derived from the MAC key and this counter, so another value here changes both iv and
  // ciphertext.
  std::uint32_t counter = 7;
  const char* iv = "504fae22589c54f46bc0136e4f79c23a";
  ByteVector plaintext = Text("Ferrowyn secure channel");
  const char* ciphertext = "dc26102de4926ce57fc85ed3aff1e870231b5a9bb925945deab8727910d01cc8";
};

// Each end combines its own private key with the other's public key, and ECDH gives both the same
// shared secret. Both pass the nonces in one agreed order, not their own nonce first; otherwise
// the master secrets would differ.
TEST(KeySchedule, BothEndsDeriveTheKnownKeys) {
  const FixedConnection c;
  std::array<std::uint8_t, 32> hostMaster{};
  std::array<std::uint8_t, 32> deviceMaster{};
  ASSERT_EQ(SdcpDeriveMasterSecret(kDevicePublic.data(), 65, kHostPrivate.data(), 32, c.firstNonce.data(), 32,
                                   c.secondNonce.data(), 32, hostMaster.data(), 32),
            0);
  ASSERT_EQ(SdcpDeriveMasterSecret(kHostPublic.data(), 65, kDevicePrivate.data(), 32, c.firstNonce.data(), 32,
                                   c.secondNonce.data(), 32, deviceMaster.data(), 32),
            0);
  EXPECT_EQ(ToHex(hostMaster.data(), 32), c.masterSecret);
  EXPECT_EQ(deviceMaster, hostMaster);

  SdcpApplicationKeys hostKeys{};
  SdcpApplicationKeys deviceKeys{};
  ASSERT_EQ(SdcpDeriveApplicationKeys(hostMaster.data(), 32, &hostKeys), 0);
  ASSERT_EQ(SdcpDeriveApplicationKeys(deviceMaster.data(), 32, &deviceKeys), 0);
  // Reading the struct as 64 raw bytes checks both 32-byte keys, and their order in memory, in one
  // comparison.
  EXPECT_EQ(ToHex(reinterpret_cast<const std::uint8_t*>(&hostKeys), 64), c.applicationKeys);
  EXPECT_EQ(ToHex(reinterpret_cast<const std::uint8_t*>(&deviceKeys), 64), c.applicationKeys);

  // The whole block serves as the MAC key.
  std::array<std::uint8_t, 32> mac{};
  ASSERT_EQ(SdcpMacConnect(reinterpret_cast<const std::uint8_t*>(&hostKeys), c.claimHash.data(), 32, mac.data(), 32),
            0);
  EXPECT_EQ(ToHex(mac.data(), 32), c.connectMac);

  std::array<std::uint8_t, 16> iv{};
  // The 23-byte plaintext becomes 32 bytes of ciphertext, but SdcpEncrypt asks for room for 23 +
  // 16 = 39, which these 48 bytes cover.
  std::array<std::uint8_t, 48> ciphertext{};
  std::size_t ciphertextLength = 0;
  ASSERT_EQ(SdcpEncrypt(&hostKeys, &c.counter, c.plaintext.data(), c.plaintext.size(), iv.data(), iv.size(),
                        ciphertext.data(), ciphertext.size(), &ciphertextLength),
            0);
  EXPECT_EQ(ToHex(iv.data(), 16), c.iv);
  EXPECT_EQ(ToHex(ciphertext.data(), ciphertextLength), c.ciphertext);

  std::array<std::uint8_t, 48> plaintext{};
  std::size_t plaintextLength = 0;
  // The host's keys encrypted this and the device's keys decrypt it, so the two derivations are
  // also proved equal in use.
  ASSERT_EQ(
      SdcpDecrypt(&deviceKeys, ciphertext.data(), ciphertextLength, iv.data(), 16, plaintext.data(), &plaintextLength),
      0);
  EXPECT_EQ(ByteVector(plaintext.begin(), plaintext.begin() + static_cast<std::ptrdiff_t>(plaintextLength)),
            c.plaintext);
}

TEST(KeySchedule, SwappingTheNoncesChangesTheMasterSecret) {
  const FixedConnection c;
  std::array<std::uint8_t, 32> master{};
  // The nonces count by position. Exchanging them still returns 0 and yields another secret, so
  // ends that disagree on the order get no error here, just keys that do not match.
  ASSERT_EQ(SdcpDeriveMasterSecret(kDevicePublic.data(), 65, kHostPrivate.data(), 32, c.secondNonce.data(), 32,
                                   c.firstNonce.data(), 32, master.data(), 32),
            0);
  EXPECT_EQ(ToHex(master.data(), 32), c.masterSecretSwappedNonces);
}

TEST(KeySchedule, OnlyTheFirst32BytesOfEachNonceCount) {
  const FixedConnection c;
  // Nonces of 41 and 35 bytes are accepted, and their last 9 and 3 bytes are ignored: the result
  // is the secret of the 32-byte nonces. Randomness placed after byte 32 therefore adds nothing to
  // the keys.
  ByteVector longFirst = Concat({c.firstNonce, ByteVector(9, 0xee)});
  ByteVector longSecond = Concat({c.secondNonce, ByteVector(3, 0x11)});
  std::array<std::uint8_t, 32> master{};
  ASSERT_EQ(SdcpDeriveMasterSecret(kDevicePublic.data(), 65, kHostPrivate.data(), 32, longFirst.data(),
                                   longFirst.size(), longSecond.data(), longSecond.size(), master.data(), 32),
            0);
  EXPECT_EQ(ToHex(master.data(), 32), c.masterSecret);
}

// Both ends with fresh key pairs and nonces: host (own host key, device public key) and
// device (own device key, host public key) reach the same keys and understand each other.
void RunFreshConnection() {
  // SdcpKeyGen writes the pair as one block, with the 65-byte public key first and the 32-byte
  // private key behind it. That is why the calls below pass data() for the other end's public key
  // and data() + 65 for the own private key.
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> host{};
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> device{};
  // One random call fills both nonces. Bytes 0 to 31 serve as the first and bytes 32 to 63 as the
  // second, at both ends alike.
  std::array<std::uint8_t, 64> nonces{};
  // ASSERT_EQ needs a function returning void and leaves just that function. A failure ends this
  // connection while the caller carries on, with the test already marked as failed.
  ASSERT_EQ(SdcpKeyGen(host.data()), 0);
  ASSERT_EQ(SdcpKeyGen(device.data()), 0);
  ASSERT_EQ(SdcpGenRand(nonces.data(), nonces.size()), 0);

  std::array<std::uint8_t, 32> hostMaster{};
  std::array<std::uint8_t, 32> deviceMaster{};
  ASSERT_EQ(SdcpDeriveMasterSecret(device.data(), 65, host.data() + 65, 32, nonces.data(), 32, nonces.data() + 32, 32,
                                   hostMaster.data(), 32),
            0);
  ASSERT_EQ(SdcpDeriveMasterSecret(host.data(), 65, device.data() + 65, 32, nonces.data(), 32, nonces.data() + 32, 32,
                                   deviceMaster.data(), 32),
            0);
  ASSERT_EQ(hostMaster, deviceMaster);

  SdcpApplicationKeys hostKeys{};
  SdcpApplicationKeys deviceKeys{};
  ASSERT_EQ(SdcpDeriveApplicationKeys(hostMaster.data(), 32, &hostKeys), 0);
  ASSERT_EQ(SdcpDeriveApplicationKeys(deviceMaster.data(), 32, &deviceKeys), 0);
  ASSERT_EQ(ToHex(reinterpret_cast<const std::uint8_t*>(&hostKeys), 64),
            ToHex(reinterpret_cast<const std::uint8_t*>(&deviceKeys), 64));

  // The device proves an enrolment identifier; the host checks it.
  const ByteVector nonce = Pattern(24, 9);
  const SdcpMacPart parts[] = {{nonce.data(), nonce.size()}};
  std::array<std::uint8_t, 32> enrollId{};
  // SdcpCheckEnrollId takes no label, so it accepts this value only if it computes the same MAC
  // itself: the label "enroll" over the nonce as a single part.
  ASSERT_EQ(SdcpMac(deviceKeys.MacKey, "enroll", parts, 1, enrollId.data(), 32), 0);
  EXPECT_EQ(SdcpCheckEnrollId(hostKeys.MacKey, nonce.data(), nonce.size(), enrollId.data(), 32), 0);

  const std::uint32_t counter = 1;
  // 40 bytes pad to 48, while the 56-byte ciphertext buffer is exactly the 40 + 16 that
  // SdcpEncrypt asks for.
  const ByteVector message = Pattern(40, 0x30);
  std::array<std::uint8_t, 16> iv{};
  std::array<std::uint8_t, 56> ciphertext{};
  std::size_t ciphertextLength = 0;
  // Here the device encrypts and the host decrypts, the reverse of BothEndsDeriveTheKnownKeys.
  // Both directions work with the same pair of keys.
  ASSERT_EQ(SdcpEncrypt(&deviceKeys, &counter, message.data(), message.size(), iv.data(), 16, ciphertext.data(),
                        ciphertext.size(), &ciphertextLength),
            0);
  std::array<std::uint8_t, 56> plaintext{};
  std::size_t plaintextLength = 0;
  ASSERT_EQ(
      SdcpDecrypt(&hostKeys, ciphertext.data(), ciphertextLength, iv.data(), 16, plaintext.data(), &plaintextLength),
      0);
  EXPECT_EQ(ByteVector(plaintext.begin(), plaintext.begin() + static_cast<std::ptrdiff_t>(plaintextLength)), message);
}

TEST(KeySchedule, FreshKeyPairsFromBothEndsAgree) { RunFreshConnection(); }

TEST(KeySchedule, ConcurrentConnectionsOnManyThreads) {
  // No shared state: each call builds its own contexts and generator.
  std::vector<std::thread> threads;
  // Six threads with three rounds each make 18 connections that can overlap. State shared between
  // calls could show up as a failed call or as two ends that disagree.
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([] {
      for (int round = 0; round < 3; ++round) RunFreshConnection();
    });
  }
  // Each thread has to be joined before the vector is destroyed, because destroying a joinable
  // std::thread calls std::terminate. Joining also keeps the test from ending while assertions are
  // still running.
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
