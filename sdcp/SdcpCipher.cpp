// The initialisation vector and AES-256-CBC under the application keys.
//
// Encryption derives its IV from MacKey and the caller's message counter, so both ends
// compute the same IV; the IV travels with the ciphertext and decryption takes it as
// given. Padding is PKCS#7: the ciphertext is the smallest multiple of 16 bytes above the
// plaintext length (a plaintext that fills its blocks gains a whole block).
#include <mbedtls/cipher.h>
#include <mbedtls/platform_util.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "sdcp/Sdcp.h"
#include "sdcp/SdcpContexts.h"

namespace {

// Sets up AES-256-CBC with PKCS#7 padding and the AES key for one direction.
int SetupAesCbc(sdcp::CipherContext& cipher, const SdcpApplicationKeys& keys, mbedtls_operation_t operation) {
  const mbedtls_cipher_info_t* info = mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_AES_256_CBC);
  if (info == nullptr) return MBEDTLS_ERR_CIPHER_BAD_INPUT_DATA;
  int result = mbedtls_cipher_setup(cipher.get(), info);
  if (result == 0) result = mbedtls_cipher_set_padding_mode(cipher.get(), MBEDTLS_PADDING_PKCS7);
  if (result == 0) result = mbedtls_cipher_setkey(cipher.get(), keys.AesKey, 256, operation);
  return result;
}

// The whole input through update and finish; *written is the sum of both.
// `outputSize` is what the caller's output buffer holds (at least `length`).
int RunCipher(sdcp::CipherContext& cipher, const uint8_t* input, size_t length, uint8_t* output, size_t outputSize,
              size_t* written) {
  size_t updated = 0;
  size_t finished = 0;
  int result = mbedtls_cipher_update(cipher.get(), input, length, output, &updated);
  if (result == 0) result = mbedtls_cipher_finish(cipher.get(), output + updated, &finished);
  if (result == 0) {
    *written = updated + finished;
  } else {
    // A failed finish (bad padding) leaves decrypted blocks behind, the last one written by
    // the finish itself: none of them is the caller's.
    constexpr size_t kBlock = 16;  // AES
    const size_t touched = updated + kBlock < outputSize ? updated + kBlock : outputSize;
    mbedtls_platform_zeroize(output, touched);
  }
  return result;
}

}  // namespace

extern "C" int32_t SdcpDeriveIv(const uint8_t* key, const uint32_t* counter, uint8_t* iv, size_t ivLength) {
  if (key == nullptr || counter == nullptr || iv == nullptr || ivLength < SDCP_IV_SIZE) {
    return MBEDTLS_ERR_CIPHER_BAD_INPUT_DATA;
  }
  std::array<std::uint8_t, 7> input = {'i', 'v', 0};
  sdcp::PutBe32(input.data() + 3, *counter);
  std::array<std::uint8_t, SDCP_DIGEST_SIZE> block{};

  sdcp::Sha256Context hmac;
  int result = hmac.Setup(true);
  if (result == 0) result = hmac.HmacStarts({key, SDCP_KEY_SIZE});
  if (result == 0) result = hmac.HmacUpdate(input);
  if (result == 0) result = hmac.HmacFinish(block.data());
  if (result == 0) std::copy_n(block.begin(), SDCP_IV_SIZE, iv);
  mbedtls_platform_zeroize(block.data(), block.size());
  return result;
}

extern "C" int32_t SdcpEncrypt(const SdcpApplicationKeys* keys, const uint32_t* counter, const uint8_t* plaintext,
                               size_t plaintextLength, uint8_t* iv, size_t ivLength, uint8_t* ciphertext,
                               size_t ciphertextSize, size_t* ciphertextLength) {
  if (keys == nullptr || counter == nullptr || plaintext == nullptr || plaintextLength == 0 || iv == nullptr ||
      ivLength < SDCP_IV_SIZE || ciphertext == nullptr || ciphertextLength == nullptr) {
    return MBEDTLS_ERR_CIPHER_BAD_INPUT_DATA;
  }
  // Written so that a huge plaintext length cannot wrap the sum.
  if (ciphertextSize < plaintextLength || ciphertextSize - plaintextLength < SDCP_IV_SIZE) {
    *ciphertextLength = plaintextLength <= SIZE_MAX - SDCP_IV_SIZE ? plaintextLength + SDCP_IV_SIZE : SIZE_MAX;
    return MBEDTLS_ERR_ECP_BUFFER_TOO_SMALL;
  }

  sdcp::CipherContext cipher;
  int result = SetupAesCbc(cipher, *keys, MBEDTLS_ENCRYPT);
  if (result == 0) result = SdcpDeriveIv(keys->MacKey, counter, iv, ivLength);
  if (result == 0) result = mbedtls_cipher_set_iv(cipher.get(), iv, SDCP_IV_SIZE);
  if (result == 0) result = mbedtls_cipher_reset(cipher.get());
  size_t written = 0;
  if (result == 0) result = RunCipher(cipher, plaintext, plaintextLength, ciphertext, ciphertextSize, &written);
  if (result == 0) *ciphertextLength = written;
  return result;
}

extern "C" int32_t SdcpDecrypt(const SdcpApplicationKeys* keys, const uint8_t* ciphertext, size_t ciphertextLength,
                               const uint8_t* iv, size_t ivLength, uint8_t* plaintext, size_t* plaintextLength) {
  if (keys == nullptr || ciphertext == nullptr || ciphertextLength == 0 || iv == nullptr || ivLength < SDCP_IV_SIZE ||
      plaintext == nullptr || plaintextLength == nullptr) {
    return MBEDTLS_ERR_CIPHER_BAD_INPUT_DATA;
  }
  sdcp::CipherContext cipher;
  int result = SetupAesCbc(cipher, *keys, MBEDTLS_DECRYPT);
  if (result != 0) return result;
  *plaintextLength = 0;
  // The cipher layer takes no IV over 16 bytes; the IV of a CBC message is exactly 16.
  result = ivLength > SDCP_IV_SIZE ? MBEDTLS_ERR_CIPHER_FEATURE_UNAVAILABLE
                                   : mbedtls_cipher_set_iv(cipher.get(), iv, ivLength);
  if (result == 0) result = mbedtls_cipher_reset(cipher.get());
  size_t written = 0;
  if (result == 0) result = RunCipher(cipher, ciphertext, ciphertextLength, plaintext, ciphertextLength, &written);
  if (result == 0) *plaintextLength = written;
  return result;
}
