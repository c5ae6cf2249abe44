// The key schedule: the counter-mode KDF with its labels, the master secret and the
// application keys.
//
// shared secret (ECDH of the two key pairs) --"master secret", nonces--> master secret
// --"application keys"--> MacKey || AesKey. Every MAC, IV and encryption of a connection
// then uses that one 64-byte block. Intermediate secrets on the stack are wiped before
// the functions return.
#include <mbedtls/ecp.h>
#include <mbedtls/md.h>
#include <mbedtls/platform_util.h>

#include <array>
#include <cstring>

#include "sdcp/CounterKdf.h"
#include "sdcp/Sdcp.h"

namespace {

constexpr char kMasterSecretLabel[] = "master secret";
constexpr char kApplicationKeysLabel[] = "application keys";

}  // namespace

extern "C" int32_t SdcpKdf(const uint8_t* key, size_t keyLength, const char* label, const uint8_t* context,
                           size_t contextLength, uint8_t* output, size_t outputLength) {
  if (key == nullptr || keyLength < SDCP_KEY_SIZE || label == nullptr || (context == nullptr && contextLength != 0) ||
      output == nullptr || outputLength > SDCP_MAX_KDF_OUTPUT) {
    return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  }
  if (outputLength == 0) return 0;

  std::array<std::uint8_t, 4> lengthInBits{};
  sdcp::PutBe32(lengthInBits.data(), static_cast<std::uint32_t>(outputLength * 8));
  const sdcp::ConstBytes contextBytes =
      contextLength == 0 ? sdcp::ConstBytes{} : sdcp::ConstBytes{context, contextLength};
  return sdcp::CounterModeKdf({key, keyLength}, {sdcp::LabelWithNul(label), contextBytes, lengthInBits},
                              {output, outputLength});
}

extern "C" int32_t SdcpDeriveMasterSecret(const uint8_t* peerPublicKey, size_t peerKeyLength,
                                          const uint8_t* ownPrivateKey, size_t ownKeyLength, const uint8_t* firstNonce,
                                          size_t firstNonceLength, const uint8_t* secondNonce, size_t secondNonceLength,
                                          uint8_t* output, size_t outputLength) {
  if (firstNonce == nullptr || firstNonceLength < SDCP_NONCE_SIZE || secondNonce == nullptr ||
      secondNonceLength < SDCP_NONCE_SIZE) {
    return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  }
  std::array<std::uint8_t, 2 * SDCP_NONCE_SIZE> context{};
  std::memcpy(context.data(), firstNonce, SDCP_NONCE_SIZE);
  std::memcpy(context.data() + SDCP_NONCE_SIZE, secondNonce, SDCP_NONCE_SIZE);
  std::array<std::uint8_t, SDCP_KEY_SIZE> sharedSecret{};

  // The agreement tests the two keys; the output is tested by the KDF afterwards.
  int32_t result = SdcpSecretAgreement(peerPublicKey, peerKeyLength, ownPrivateKey, ownKeyLength, sharedSecret.data());
  if (result == 0) {
    result = SdcpKdf(sharedSecret.data(), sharedSecret.size(), kMasterSecretLabel, context.data(), context.size(),
                     output, outputLength);
  }
  mbedtls_platform_zeroize(context.data(), context.size());
  mbedtls_platform_zeroize(sharedSecret.data(), sharedSecret.size());
  return result;
}

extern "C" int32_t SdcpDeriveApplicationKeys(const uint8_t* masterSecret, size_t masterSecretLength,
                                             SdcpApplicationKeys* output) {
  return SdcpKdf(masterSecret, masterSecretLength, kApplicationKeysLabel, nullptr, 0,
                 reinterpret_cast<uint8_t*>(output), sizeof(SdcpApplicationKeys));
}
