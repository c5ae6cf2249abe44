// Deterministic ECDSA on P-256 (RFC 6979 A.2.5 with SHA-256), verification and its
// refusals, and the firmware claim.
#include <gtest/gtest.h>
#include <mbedtls/sha256.h>

#include <array>
#include <functional>

#include "tests/sdcp/SdcpTestData.h"

namespace {

using namespace sdcp_test;

// Checks signing, verification and the firmware claim on plain buffers, where a signature is 64
// bytes, r and then s. Published vectors fix the exact output of the signer, and the first of them
// is also the good signature that the verification table spoils in one way per row. The claim
// tests chain the functions: the claim's hash and the new public key go into the firmware digest,
// and the device key must verify the claim's signature over it. Expected hashes come straight from
// mbedTLS, independent of the functions being tested.
ByteVector Sha256(const ByteVector& data) {
  ByteVector digest(32);
  mbedtls_sha256(data.data(), data.size(), digest.data(), 0);
  return digest;
}

// r and s are compared as text with the output of ToHex, so they must be 64 lowercase digits with
// leading zeros kept. The message also becomes the test name, which limits it to letters, digits
// and underscores.
struct SignatureVector {
  const char* message;
  const char* r;
  const char* s;
};

// Other tests use entry 0 together with the message "sample", so that row must stay first.
const SignatureVector kRfc6979[] = {
    {"sample", "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716",
     "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8"},
    {"test", "f1abb023518351cd71d881567b1ea663ed3efcf6c5132b354f28d3b0b7d38367",
     "019f4113742a2b14bd25926b49c649155f267e60d3814b4c0cc84250e46f0083"},
};

class Rfc6979 : public testing::TestWithParam<SignatureVector> {};

TEST_P(Rfc6979, SignGivesTheStandardSignatureEveryTime) {
  const ByteVector hash = Sha256(Text(GetParam().message));
  // Signing twice shows that the nonce depends only on key and hash; a random one would change r
  // on the second call.
  for (int call = 0; call < 2; ++call) {
    std::array<std::uint8_t, 64> signature{};
    ASSERT_EQ(SdcpSign(kHostPrivate.data(), 32, hash.data(), 32, signature.data()), 0);
    EXPECT_EQ(ToHex(signature.data(), 32), GetParam().r);
    EXPECT_EQ(ToHex(signature.data() + 32, 32), GetParam().s);
    EXPECT_EQ(SdcpVerify(kHostPublic.data(), 65, hash.data(), 32, signature.data()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(A25, Rfc6979, testing::ValuesIn(kRfc6979),
                         [](const auto& info) { return std::string(info.param.message); });

TEST(SdcpSign, UsesTheFirst32BytesOfLongerKeyAndHashBuffers) {
  const ByteVector hash = Sha256(Text("sample"));
  // The 0xff bytes would change the signature if they were read.
  const ByteVector longKey = Concat({kHostPrivate, ByteVector(8, 0xff)});
  const ByteVector longHash = Concat({hash, ByteVector(8, 0xff)});
  std::array<std::uint8_t, 64> signature{};
  // The hash length is given as 1, yet the result must be the standard r for the full 32-byte
  // hash, so the argument does not shorten what is signed.
  ASSERT_EQ(SdcpSign(longKey.data(), longKey.size(), longHash.data(), 1, signature.data()), 0);
  EXPECT_EQ(ToHex(signature.data(), 32), kRfc6979[0].r);
}

TEST(SdcpSign, ScalarOutsideTheGroupOrderIsRefused) {
  const ByteVector hash = Sha256(Text("sample"));
  const ByteVector zero(32, 0);
  // Valid scalars run from 1 to the order minus 1, so zero and the order itself are the nearest
  // values outside on either side.
  const ByteVector order = Hex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
  for (const ByteVector& scalar : {zero, order}) {
    std::array<std::uint8_t, 64> signature{};
    EXPECT_EQ(SdcpSign(scalar.data(), 32, hash.data(), 32, signature.data()), SDCP_ERR_ECP_INVALID_KEY);
  }
}

TEST(SdcpSign, ShortHalvesArePaddedWithLeadingZeros) {
  // With the RFC 6979 key these hashes give an r, and an s, below 2^248.
  const ByteVector smallR = Hex("f99dee5d83bfb2f93598d72579e7c3897acc4b7eeeeacc7dd73b1f1fb0ffd17e");
  const ByteVector smallS = Hex("451cbafc7c24c9b4dc6ab73e1762c8a192acc66dbdc4ae0bfdfe45716a2679ef");
  std::array<std::uint8_t, 64> signature{};
  ASSERT_EQ(SdcpSign(kHostPrivate.data(), 32, smallR.data(), 32, signature.data()), 0);
  // A zero first byte shows the padding, and the verification after it shows that the other 31
  // bytes are in the right place. The same pair of checks follows for s at offset 32.
  EXPECT_EQ(signature[0], 0);
  EXPECT_EQ(SdcpVerify(kHostPublic.data(), 65, smallR.data(), 32, signature.data()), 0);
  ASSERT_EQ(SdcpSign(kHostPrivate.data(), 32, smallS.data(), 32, signature.data()), 0);
  EXPECT_EQ(signature[32], 0);
  EXPECT_EQ(SdcpVerify(kHostPublic.data(), 65, smallS.data(), 32, signature.data()), 0);
}

// Verification against one good signature, spoiled one way per row.
struct VerifyRow {
  const char* name;
  // Receives copies of all three inputs, so a row can change one and leave the others good.
  std::function<void(ByteVector& key, ByteVector& hash, ByteVector& signature)> spoil;
  // Passed to SdcpVerify as it stands and not taken from the buffer, so a row that lengthens the
  // key has to raise this too.
  std::size_t keyLength;
  int32_t expected;
};

// The field prime bounds the coordinates and the group order kN bounds r and s. Each is the
// smallest value out of its range, so the rows using them test the exact limit.
const ByteVector kP = Hex("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
const ByteVector kN = Hex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");

// Key faults and signature faults give different codes: a bad r, s or hash is VERIFY_FAILED, while
// a bad key is reported by its form, length or point. A 66-byte key is refused here, although
// SdcpSecretAgreement accepts a longer buffer and reads its first 65 bytes. The longer hash still
// verifies because the added byte lies after the 32 that count.
std::vector<VerifyRow> VerifyRows() {
  return {
      {"Valid", [](auto&, auto&, auto&) {}, 65, 0},
      {"HashLongerThan32UsesItsLeftmost256Bits", [](auto&, auto& hash, auto&) { hash.push_back(0x77); }, 65, 0},
      {"FlippedHashBit", [](auto&, auto& hash, auto&) { hash[31] ^= 0x80; }, 65, SDCP_ERR_ECP_VERIFY_FAILED},
      {"FlippedSBit", [](auto&, auto&, auto& sig) { sig[63] ^= 0x01; }, 65, SDCP_ERR_ECP_VERIFY_FAILED},
      {"AllZeroSignature", [](auto&, auto&, auto& sig) { sig.assign(64, 0); }, 65, SDCP_ERR_ECP_VERIFY_FAILED},
      {"REqualsN", [](auto&, auto&, auto& sig) { std::copy(kN.begin(), kN.end(), sig.begin()); }, 65,
       SDCP_ERR_ECP_VERIFY_FAILED},
      {"KeyLength66", [](auto& key, auto&, auto&) { key.push_back(0); }, 66, SDCP_ERR_ECP_BAD_INPUT_DATA},
      {"CompressedForm02", [](auto& key, auto&, auto&) { key[0] = 0x02; }, 65, SDCP_ERR_ECP_FEATURE_UNAVAILABLE},
      {"UnknownForm05", [](auto& key, auto&, auto&) { key[0] = 0x05; }, 65, SDCP_ERR_ECP_FEATURE_UNAVAILABLE},
      {"InfinityForm00", [](auto& key, auto&, auto&) { key[0] = 0x00; }, 65, SDCP_ERR_ECP_BAD_INPUT_DATA},
      {"PointOffTheCurve", [](auto& key, auto&, auto&) { key[64] ^= 0x01; }, 65, SDCP_ERR_ECP_INVALID_KEY},
      {"CoordinateNotBelowP", [](auto& key, auto&, auto&) { std::copy(kP.begin(), kP.end(), key.begin() + 1); }, 65,
       SDCP_ERR_ECP_INVALID_KEY},
  };
}

class Verify : public testing::TestWithParam<VerifyRow> {};

TEST_P(Verify, Answers) {
  // Fresh copies for each row, because spoil changes them in place and the constants are shared.
  ByteVector key = kHostPublic;
  ByteVector hash = Sha256(Text("sample"));
  ByteVector signature = Concat({Hex(kRfc6979[0].r), Hex(kRfc6979[0].s)});
  GetParam().spoil(key, hash, signature);
  // hash.size() follows the row's change, so the longer hash is really announced as 33 bytes.
  EXPECT_EQ(SdcpVerify(key.data(), GetParam().keyLength, hash.data(), hash.size(), signature.data()),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, Verify, testing::ValuesIn(VerifyRows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SdcpMakeFirmwareClaim, DeviceSignatureCoversTheFirmwareDigestOfTheNewKey) {
  const ByteVector image = Pattern(1000, 7, 13);
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> firmwareKeys{};
  std::array<std::uint8_t, SDCP_CLAIM_SIZE> claim{};
  ASSERT_EQ(
      SdcpMakeFirmwareClaim(kDevicePrivate.data(), 32, image.data(), image.size(), firmwareKeys.data(), claim.data()),
      0);
  EXPECT_EQ(ToHex(claim.data(), 32), ToHex(Sha256(image)));

  std::array<std::uint8_t, 32> digest{};
  // Rebuilds the signed digest from what a receiver would hold: the firmware hash in the first 32
  // claim bytes and the new public key.
  ASSERT_EQ(SdcpFirmwareDigest(claim.data(), 32, firmwareKeys.data(), 65, digest.data(), 32), 0);
  // The signature fills claim bytes 32 to 95 and must verify under the device key, not the new
  // firmware key.
  EXPECT_EQ(SdcpVerify(kDevicePublic.data(), 65, digest.data(), 32, claim.data() + 32), 0);

  // The new key pair is a working pair.
  std::array<std::uint8_t, 64> signature{};
  // The digest serves here only as a convenient 32-byte value to sign.
  ASSERT_EQ(SdcpSign(firmwareKeys.data() + 65, 32, digest.data(), 32, signature.data()), 0);
  EXPECT_EQ(SdcpVerify(firmwareKeys.data(), 65, digest.data(), 32, signature.data()), 0);
}

TEST(SdcpMakeFirmwareClaim, MissingDeviceKeyFailsAfterTheKeyPairAndHashAreWritten) {
  const ByteVector image = Pattern(64);
  // Both buffers start as zeros, so the 0x04 and the image hash prove that those steps ran, and
  // the 64 zeros that signing did not. A caller therefore has to go by the result code: filled
  // buffers do not mean success.
  ByteVector firmwareKeys(SDCP_KEY_PAIR_SIZE, 0);
  ByteVector claim(SDCP_CLAIM_SIZE, 0);
  EXPECT_EQ(SdcpMakeFirmwareClaim(nullptr, 32, image.data(), image.size(), firmwareKeys.data(), claim.data()),
            SDCP_ERR_MPI_BAD_INPUT_DATA);
  EXPECT_EQ(firmwareKeys[0], 0x04);
  EXPECT_EQ(ToHex(claim.data(), 32), ToHex(Sha256(image)));
  EXPECT_EQ(ByteVector(claim.begin() + 32, claim.end()), ByteVector(64, 0)) << "no signature was made";
}

}  // namespace
