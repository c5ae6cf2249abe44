// Random bytes, P-256 key pairs and the ECDH shared secret (NIST CAVS ECC CDH P-256).
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "tests/sdcp/SdcpTestData.h"

namespace {

using namespace sdcp_test;

// Exercises the random source, key generation and secret agreement through plain byte buffers. A
// key pair is one 97-byte block, the 65-byte uncompressed point and then the 32-byte scalar, so
// the tests pass the start of the block as the public key and offset 65 as the private key.
// Agreement is checked against known secrets, by computing it from both sides, and with a table of
// altered peer keys that share one test body.
TEST(SdcpGenRand, FillsUpTo1024BytesPerCall) {
  ByteVector first(1024, 0);
  ByteVector second(1024, 0);
  ASSERT_EQ(SdcpGenRand(first.data(), first.size()), 0);
  ASSERT_EQ(SdcpGenRand(second.data(), second.size()), 0);
  // Equal blocks would mean repeated output; the comparison with zeros catches a call that returns
  // 0 without writing.
  EXPECT_NE(first, second);
  EXPECT_NE(first, ByteVector(1024, 0));
}

TEST(SdcpGenRand, RefusesMoreThan1024BytesAndWritesNothing) {
  // One byte over the limit. The 0x5a fill would reveal a partial write.
  ByteVector output(1025, 0x5a);
  EXPECT_EQ(SdcpGenRand(output.data(), output.size()), SDCP_ERR_CTR_DRBG_REQUEST_TOO_BIG);
  EXPECT_EQ(output, ByteVector(1025, 0x5a));
}

TEST(SdcpKeyGen, WritesAWorkingUncompressedKeyPair) {
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> first{};
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> second{};
  ASSERT_EQ(SdcpKeyGen(first.data()), 0);
  ASSERT_EQ(SdcpKeyGen(second.data()), 0);
  EXPECT_EQ(first[0], 0x04);
  EXPECT_NE(first, second);

  // The private half belongs to the public half: sign with one, verify with the other,
  // and the agreement of the two pairs is the same from either side.
  const ByteVector hash = Pattern(32, 0x33);
  std::array<std::uint8_t, 64> signature{};
  ASSERT_EQ(SdcpSign(first.data() + 65, 32, hash.data(), 32, signature.data()), 0);
  EXPECT_EQ(SdcpVerify(first.data(), 65, hash.data(), 32, signature.data()), 0);
  // The other pair's public key must fail, which rules out a verifier that accepts everything.
  EXPECT_NE(SdcpVerify(second.data(), 65, hash.data(), 32, signature.data()), 0);
  std::array<std::uint8_t, 32> ab{};
  std::array<std::uint8_t, 32> ba{};
  ASSERT_EQ(SdcpSecretAgreement(second.data(), 65, first.data() + 65, 32, ab.data()), 0);
  ASSERT_EQ(SdcpSecretAgreement(first.data(), 65, second.data() + 65, 32, ba.data()), 0);
  EXPECT_EQ(ab, ba);
}

TEST(SdcpSecretAgreement, MatchesTheCavsVector) {
  const ByteVector peer =
      Hex("04700c48f77f56584c5cc632ca65640db91b6bacce3a4df6b42ce7cc838833d287"
          "db71e509e3fd9b060ddb20ba5c51dcc5948d46fbf640dfe0441782cab85fa4ac");
  std::array<std::uint8_t, 32> secret{};
  ASSERT_EQ(SdcpSecretAgreement(peer.data(), peer.size(), kDevicePrivate.data(), 32, secret.data()), 0);
  EXPECT_EQ(ToHex(secret.data(), 32), "46f4ca4b4ff70744f0e5b8be760008effe4ebeb70649ad6b2374e789910098f3");
}

TEST(SdcpSecretAgreement, BothSidesGetTheSameSecretWithLeadingZeros) {
  // A scalar whose agreement with the device key has an X coordinate below 2^248
  // (checked with OpenSSL).
  const ByteVector own = Hex("5d397c7f84c926bc4123e6a2ec295d3334ac1268afc4a0cce2e0f4641877379a");
  const ByteVector ownPublic =
      Hex("04748251ed470cc42190bfbe7b5845f32384f5ef65d420f51e266713e42db6a9e9"
          "c16ad8c397f6557f861d3432be46a7a4608ecb89ab97dbbfa66d5ea3ca51a5ba");
  // The leading 00 must stay: an export that dropped it would shift the other 31 bytes by one
  // place.
  const char* expected = "00b488513f346c03192c24551e62509f6fdbf43e47b6700ceaa26c580577d432";
  std::array<std::uint8_t, 32> mine{};
  std::array<std::uint8_t, 32> theirs{};
  ASSERT_EQ(SdcpSecretAgreement(kDevicePublic.data(), 65, own.data(), 32, mine.data()), 0);
  ASSERT_EQ(SdcpSecretAgreement(ownPublic.data(), 65, kDevicePrivate.data(), 32, theirs.data()), 0);
  EXPECT_EQ(ToHex(mine.data(), 32), expected);
  EXPECT_EQ(ToHex(theirs.data(), 32), expected);
}

struct PeerKeyRow {
  const char* name;
  std::function<void(ByteVector& key)> change;
  int32_t expected;
};

// The altered keys keep the 65-byte length except in the first row, so the leading byte alone
// selects the 02 and 00 errors. Byte 40 lies in Y (bytes 33 to 64), so that row keeps X and breaks
// only the curve equation.
std::vector<PeerKeyRow> PeerKeyRows() {
  return {
      {"LongerBufferParsesTheFirst65", [](ByteVector& key) { key.push_back(0x99); }, 0},
      {"CompressedForm02", [](ByteVector& key) { key[0] = 0x02; }, SDCP_ERR_ECP_FEATURE_UNAVAILABLE},
      {"InfinityForm00", [](ByteVector& key) { key[0] = 0x00; }, SDCP_ERR_ECP_BAD_INPUT_DATA},
      {"PointOffTheCurve", [](ByteVector& key) { key[40] ^= 0x10; }, SDCP_ERR_ECP_INVALID_KEY},
  };
}

class PeerKey : public testing::TestWithParam<PeerKeyRow> {};

TEST_P(PeerKey, Answers) {
  ByteVector peer = kHostPublic;
  GetParam().change(peer);
  ByteVector secret(32, 0x5a);
  EXPECT_EQ(SdcpSecretAgreement(peer.data(), peer.size(), kDevicePrivate.data(), 32, secret.data()),
            GetParam().expected);
  // Checked only for refusals, because a successful call overwrites the fill with the secret.
  if (GetParam().expected != 0) EXPECT_EQ(secret, ByteVector(32, 0x5a));
}

INSTANTIATE_TEST_SUITE_P(Rows, PeerKey, testing::ValuesIn(PeerKeyRows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SdcpSecretAgreement, ScalarOutsideTheGroupOrderIsRefused) {
  // A valid scalar runs from 1 to the group order minus 1, so zero is just below the range.
  const ByteVector zero(32, 0);
  std::array<std::uint8_t, 32> secret{};
  EXPECT_EQ(SdcpSecretAgreement(kHostPublic.data(), 65, zero.data(), 32, secret.data()), SDCP_ERR_ECP_INVALID_KEY);
}

}  // namespace
