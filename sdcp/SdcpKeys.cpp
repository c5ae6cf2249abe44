// P-256 key pairs and the ECDH shared secret.
//
// A key pair block is the public key (0x04, X, Y: bytes 0..64) followed by the private
// scalar (bytes 65..96, big-endian with leading zeros). The shared secret is the X
// coordinate of own scalar times peer point, also as 32 bytes with leading zeros. Each
// call seeds a generator of its own, used for the key and for blinding the point
// multiplication.
#include <mbedtls/ecdh.h>
#include <mbedtls/ecp.h>
#include <mbedtls/platform_util.h>

#include "sdcp/Sdcp.h"
#include "sdcp/SdcpContexts.h"
#include "sdcp/SdcpCurve.h"

namespace {

constexpr char kKeyGenPersonalization[] = "sdcpcli_keygen";
constexpr char kAgreementPersonalization[] = "sdcpcli_secret_agreement";

}  // namespace

extern "C" int32_t SdcpKeyGen(uint8_t* keyPair) {
  if (keyPair == nullptr) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;

  sdcp::CallRandom random;
  int result = random.Seed(kKeyGenPersonalization);
  if (result != 0) return result;

  sdcp::EcpKeyPair key;
  result = mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, key.get(), sdcp::CallRandom::Random, random.context());
  size_t written = 0;
  if (result == 0) {
    result =
        mbedtls_ecp_write_public_key(key.get(), MBEDTLS_ECP_PF_UNCOMPRESSED, &written, keyPair, SDCP_PUBLIC_KEY_SIZE);
  }
  if (result == 0 && written != SDCP_PUBLIC_KEY_SIZE) result = MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  if (result == 0) {
    // Padded to the curve's 32 bytes whatever the scalar's significant length.
    result = mbedtls_ecp_write_key_ext(key.get(), &written, keyPair + SDCP_PUBLIC_KEY_SIZE, SDCP_PRIVATE_KEY_SIZE);
  }
  if (result == 0 && written != SDCP_PRIVATE_KEY_SIZE) result = MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  // A key pair that failed half-way may hold part of a private key: nothing of it stays.
  if (result != 0) mbedtls_platform_zeroize(keyPair, SDCP_PUBLIC_KEY_SIZE + SDCP_PRIVATE_KEY_SIZE);
  return result;
}

extern "C" int32_t SdcpSecretAgreement(const uint8_t* peerPublicKey, size_t peerKeyLength, const uint8_t* ownPrivateKey,
                                       size_t ownKeyLength, uint8_t* sharedSecret) {
  if (peerPublicKey == nullptr || peerKeyLength < SDCP_PUBLIC_KEY_SIZE || ownPrivateKey == nullptr ||
      ownKeyLength < SDCP_PRIVATE_KEY_SIZE || sharedSecret == nullptr) {
    return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  }
  sdcp::EcpGroup group;
  sdcp::EcpPoint peer;
  sdcp::Mpi own;
  int result = group.LoadP256();
  // Only the first 65 bytes of a longer buffer are the key.
  if (result == 0) result = sdcp::ReadPublicKey(group, peer, peerPublicKey, SDCP_PUBLIC_KEY_SIZE);
  if (result == 0) result = sdcp::ReadPrivateKey(group, own, ownPrivateKey);
  if (result != 0) return result;

  sdcp::CallRandom random;
  result = random.Seed(kAgreementPersonalization);
  if (result != 0) return result;

  sdcp::Mpi secret;
  result = mbedtls_ecdh_compute_shared(group.get(), secret.get(), peer.get(), own.get(), sdcp::CallRandom::Random,
                                       random.context());
  if (result == 0) result = mbedtls_mpi_write_binary(secret.get(), sharedSecret, SDCP_KEY_SIZE);
  return result;
}
