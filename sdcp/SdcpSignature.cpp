// Deterministic ECDSA signing and ECDSA verification on P-256.
//
// Signing derives the nonce by RFC 6979 from the scalar and the hash, so a signature
// depends on those two alone; the call's generator only blinds the computation. A
// signature is r then s, each 32 bytes with leading zeros.
#include <mbedtls/ecdsa.h>

#include "sdcp/Sdcp.h"
#include "sdcp/SdcpContexts.h"
#include "sdcp/SdcpCurve.h"

namespace {

constexpr char kSignPersonalization[] = "sdcpcli_keygen";
constexpr size_t kHalf = SDCP_SIGNATURE_SIZE / 2;

}  // namespace

extern "C" int32_t SdcpSign(const uint8_t* privateKey, size_t privateKeyLength, const uint8_t* hash,
                            size_t /*hashLength*/, uint8_t* signature) {
  // Exactly 32 bytes of the hash are signed; its length argument is not consulted.
  if (privateKey == nullptr || privateKeyLength < SDCP_PRIVATE_KEY_SIZE || hash == nullptr || signature == nullptr) {
    return MBEDTLS_ERR_MPI_BAD_INPUT_DATA;
  }
  sdcp::EcpGroup group;
  sdcp::Mpi scalar;
  int result = group.LoadP256();
  if (result == 0) result = sdcp::ReadPrivateKey(group, scalar, privateKey);
  if (result != 0) return result;

  sdcp::CallRandom random;
  result = random.Seed(kSignPersonalization);
  if (result != 0) return result;

  sdcp::Mpi r;
  sdcp::Mpi s;
  result = mbedtls_ecdsa_sign_det_ext(group.get(), r.get(), s.get(), scalar.get(), hash, SDCP_DIGEST_SIZE,
                                      MBEDTLS_MD_SHA256, sdcp::CallRandom::Random, random.context());
  if (result == 0) result = mbedtls_mpi_write_binary(r.get(), signature, kHalf);
  if (result == 0) result = mbedtls_mpi_write_binary(s.get(), signature + kHalf, kHalf);
  return result;
}

extern "C" int32_t SdcpVerify(const uint8_t* publicKey, size_t publicKeyLength, const uint8_t* hash, size_t hashLength,
                              const uint8_t* signature) {
  if (publicKey == nullptr || publicKeyLength < SDCP_PUBLIC_KEY_SIZE || hash == nullptr ||
      hashLength < SDCP_DIGEST_SIZE || signature == nullptr) {
    return MBEDTLS_ERR_MPI_BAD_INPUT_DATA;
  }
  sdcp::EcpGroup group;
  sdcp::EcpPoint key;
  sdcp::Mpi r;
  sdcp::Mpi s;
  int result = group.LoadP256();
  // The whole length is the key: only an exact 65-byte point is accepted.
  if (result == 0) result = sdcp::ReadPublicKey(group, key, publicKey, publicKeyLength);
  if (result == 0) result = mbedtls_mpi_read_binary(r.get(), signature, kHalf);
  if (result == 0) result = mbedtls_mpi_read_binary(s.get(), signature + kHalf, kHalf);
  // The whole hash goes in; verification uses its leftmost 256 bits.
  if (result == 0) result = mbedtls_ecdsa_verify(group.get(), hash, hashLength, key.get(), r.get(), s.get());
  return result;
}
