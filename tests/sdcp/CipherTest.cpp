// AES-256-CBC under the application keys: NIST SP 800-38A F.2.5 and F.2.6, the padded
// lengths, the size answer, and the refusals of decryption.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tests/sdcp/SdcpTestData.h"

namespace {

using namespace sdcp_test;

// SdcpEncrypt derives its own IV and accepts none from the caller, so kNistIv reaches SdcpDecrypt
// directly but has to be folded into the plaintext on the encryption side.
const ByteVector kNistKey = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const ByteVector kNistIv = Hex("000102030405060708090a0b0c0d0e0f");
const ByteVector kNistPlaintext =
    Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const ByteVector kNistCiphertext =
    Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
        "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
// The fifth block CBC adds for a whole block of PKCS#7 padding after F.2.5 (OpenSSL).
const ByteVector kNistPaddingBlock = Hex("3f461796d6b0d6b2e0c2a72b4d80e644");

// MacKey is a filler pattern. It affects the IV that SdcpDeriveIv derives, while the NIST blocks
// depend on AesKey.
SdcpApplicationKeys NistKeys() {
  SdcpApplicationKeys keys{};
  const ByteVector macKey = Pattern(32, 0x42, 5);
  std::memcpy(keys.MacKey, macKey.data(), 32);
  std::memcpy(keys.AesKey, kNistKey.data(), 32);
  return keys;
}

class Cipher : public testing::Test {
 protected:
  int32_t Encrypt(const ByteVector& plaintext, std::size_t bufferSize) {
    ciphertext.assign(bufferSize, 0x5a);
    iv.assign(32, 0x5a);
    ciphertextLength = 0;
    return SdcpEncrypt(&keys, &counter, plaintext.data(), plaintext.size(), iv.data(), iv.size(), ciphertext.data(),
                       ciphertext.size(), &ciphertextLength);
  }
  int32_t Decrypt(const ByteVector& input, const std::uint8_t* ivBytes, std::size_t ivLength) {
    plaintext.assign(input.size(), 0x5a);
    plaintextLength = 99;
    return SdcpDecrypt(&keys, input.data(), input.size(), ivBytes, ivLength, plaintext.data(), &plaintextLength);
  }

  SdcpApplicationKeys keys = NistKeys();
  std::uint32_t counter = 5;
  ByteVector ciphertext;
  ByteVector iv;
  std::size_t ciphertextLength = 0;
  ByteVector plaintext;
  std::size_t plaintextLength = 0;
};

TEST_F(Cipher, EncryptionGivesTheF25BlocksThenAPaddingBlock) {
  // The IV comes from MacKey and the counter; offsetting the first plaintext block by the
  // difference of the two IVs makes CBC produce exactly the F.2.5 blocks.
  std::array<std::uint8_t, 16> derived{};
  ASSERT_EQ(SdcpDeriveIv(keys.MacKey, &counter, derived.data(), 16), 0);
  ByteVector input = kNistPlaintext;
  // CBC encrypts P1 ^ IV first. The input is P1 ^ N ^ D, with N the NIST IV and D the derived one,
  // so the cipher's own xor with D leaves P1 ^ N. Later blocks chain from ciphertext and need no
  // change.
  for (int i = 0; i < 16; ++i) input[i] ^= kNistIv[i] ^ derived[i];

  ASSERT_EQ(Encrypt(input, 80), 0);
  EXPECT_EQ(ToHex(iv.data(), 16), ToHex(derived.data(), 16));
  EXPECT_EQ(ByteVector(iv.begin() + 16, iv.end()), ByteVector(16, 0x5a)) << "exactly 16 IV bytes";
  ASSERT_EQ(ciphertextLength, 80u);
  EXPECT_EQ(ToHex(ciphertext.data(), 64), ToHex(kNistCiphertext));
}

TEST_F(Cipher, DecryptionGivesTheF26Plaintext) {
  ASSERT_EQ(Decrypt(Concat({kNistCiphertext, kNistPaddingBlock}), kNistIv.data(), 16), 0);
  ASSERT_EQ(plaintextLength, 64u);
  EXPECT_EQ(ToHex(plaintext.data(), 64), ToHex(kNistPlaintext));
}

TEST_F(Cipher, PaddedLengthIsTheNextMultipleOf16) {
  // The lengths sit at block edges: 15 pads to 16, 16 to 32, 31 to 32 and 32 to 48. A message of
  // whole blocks still gains a full padding block.
  for (std::size_t length : {1u, 15u, 16u, 17u, 31u, 32u}) {
    const ByteVector message = Pattern(length, 0x61);
    ASSERT_EQ(Encrypt(message, length + 16), 0) << length;
    EXPECT_EQ(ciphertextLength, (length / 16 + 1) * 16) << length;
    ASSERT_EQ(
        Decrypt(ByteVector(ciphertext.begin(), ciphertext.begin() + static_cast<std::ptrdiff_t>(ciphertextLength)),
                iv.data(), 16),
        0);
    EXPECT_EQ(ByteVector(plaintext.begin(), plaintext.begin() + static_cast<std::ptrdiff_t>(plaintextLength)), message);
  }
}

TEST_F(Cipher, SmallBufferGetsTheRequiredSizeAndNothingElse) {
  // 20 bytes pad to 32, yet a 32-byte buffer is refused: the call asks for the plaintext length
  // plus 16, here 36. Callers size the buffer by that bound and then use the returned length.
  EXPECT_EQ(Encrypt(Pattern(20), 32), SDCP_ERR_ECP_BUFFER_TOO_SMALL);
  EXPECT_EQ(ciphertextLength, 36u);
  EXPECT_EQ(ciphertext, ByteVector(32, 0x5a));
  EXPECT_EQ(iv, ByteVector(32, 0x5a));
}

TEST_F(Cipher, SameKeysAndCounterGiveTheSameIvAndCiphertext) {
  const ByteVector message = Text("same message");
  ASSERT_EQ(Encrypt(message, 32), 0);
  const ByteVector firstIv = iv;
  const ByteVector firstCiphertext = ciphertext;
  // The counter is still 5, so the second run derives the same IV. A caller that wants another IV
  // under the same keys has to change the counter itself.
  ASSERT_EQ(Encrypt(message, 32), 0);
  EXPECT_EQ(iv, firstIv);
  EXPECT_EQ(ciphertext, firstCiphertext);
  EXPECT_EQ(counter, 5u) << "the counter is only read";
}

TEST_F(Cipher, DecryptionRefusals) {
  const ByteVector whole = Concat({kNistCiphertext, kNistPaddingBlock});
  const ByteVector longIv = Concat({kNistIv, Hex("00")});
  EXPECT_EQ(Decrypt(whole, longIv.data(), 17), SDCP_ERR_CIPHER_FEATURE_UNAVAILABLE);
  EXPECT_EQ(plaintextLength, 0u);
  EXPECT_EQ(Decrypt(ByteVector(whole.begin(), whole.begin() + 20), kNistIv.data(), 16),
            SDCP_ERR_CIPHER_FULL_BLOCK_EXPECTED);
  EXPECT_EQ(plaintextLength, 0u);
  // F.2.5 without its padding block ends in 0x10 after a block that is not all 0x10.
  EXPECT_EQ(Decrypt(kNistCiphertext, kNistIv.data(), 16), SDCP_ERR_CIPHER_INVALID_PADDING);
  EXPECT_EQ(plaintextLength, 0u);
  // The blocks decrypted before the padding failed are not left in the caller's buffer.
  for (std::size_t block = 0; block + 16 <= kNistPlaintext.size(); block += 16)
    EXPECT_EQ(std::search(plaintext.begin(), plaintext.end(), kNistPlaintext.begin() + block,
                          kNistPlaintext.begin() + block + 16),
              plaintext.end())
        << "plaintext block " << block / 16 << " left behind";
}

}  // namespace
