/* Secure Device Connection Protocol (SDCP) cryptography of the adapter library.
 *
 * Stateless functions on mbedTLS: the counter-mode key derivation and the key schedule
 * (shared secret -> master secret -> application keys), the labelled MACs of the protocol's
 * messages, the AES initialisation vector, the digests of a connect claim, random bytes,
 * P-256 key pairs, deterministic ECDSA, ECDH and AES-256-CBC under the application keys.
 *
 * Conventions of every function here:
 * - A byte string is a pointer and a length in bytes. A length is a lower bound: fixed
 *   sizes (32-byte keys, hashes and nonces, 65-byte public keys, 64-byte signatures) are
 *   taken from the start of a longer buffer. Arguments without a length have a fixed size
 *   that the caller must respect.
 * - The result is 0 or a negative error code (the SDCP_ERR_* values below, which are the
 *   mbedTLS codes of the same names). Arguments are tested first; a call whose argument
 *   test fails writes nothing (except the required size answered by SdcpEncrypt).
 * - Integers in byte layouts are big-endian. Public keys are SEC 1 uncompressed points
 *   (0x04, X, Y); signatures are r then s; private keys are 32-byte scalars.
 * - No state is kept between calls and nothing is logged; calls may run concurrently on
 *   any threads as long as they do not share output buffers.
 *
 * Plain C: this header is used from C and C++ alike.
 */
#ifndef FERROWYN_SDCP_SDCP_H
#define FERROWYN_SDCP_SDCP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define SDCP_OK 0
#define SDCP_ERR_MPI_BAD_INPUT_DATA (-0x0004)
#define SDCP_ERR_MPI_ALLOC_FAILED (-0x0010)
#define SDCP_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED (-0x0034)
#define SDCP_ERR_CTR_DRBG_REQUEST_TOO_BIG (-0x0036)
#define SDCP_ERR_ECP_INVALID_KEY (-0x4C80)
#define SDCP_ERR_ECP_RANDOM_FAILED (-0x4D00)
#define SDCP_ERR_ECP_VERIFY_FAILED (-0x4E00)
#define SDCP_ERR_ECP_FEATURE_UNAVAILABLE (-0x4E80)
#define SDCP_ERR_ECP_BUFFER_TOO_SMALL (-0x4F00)
#define SDCP_ERR_ECP_BAD_INPUT_DATA (-0x4F80)
#define SDCP_ERR_MD_BAD_INPUT_DATA (-0x5100)
#define SDCP_ERR_MD_ALLOC_FAILED (-0x5180)
#define SDCP_ERR_CIPHER_FEATURE_UNAVAILABLE (-0x6080)
#define SDCP_ERR_CIPHER_BAD_INPUT_DATA (-0x6100)
#define SDCP_ERR_CIPHER_ALLOC_FAILED (-0x6180)
#define SDCP_ERR_CIPHER_INVALID_PADDING (-0x6200)
#define SDCP_ERR_CIPHER_FULL_BLOCK_EXPECTED (-0x6280)

/* Sizes of the fixed-size values. */
#define SDCP_KEY_SIZE 32            /* MAC key, AES key, private key, shared secret */
#define SDCP_DIGEST_SIZE 32         /* SHA-256, HMAC-SHA-256 */
#define SDCP_NONCE_SIZE 32
#define SDCP_PUBLIC_KEY_SIZE 65     /* 0x04, X, Y */
#define SDCP_PRIVATE_KEY_SIZE 32
#define SDCP_KEY_PAIR_SIZE 97       /* public key (0..64), then private key (65..96) */
#define SDCP_SIGNATURE_SIZE 64      /* r (0..31), then s (32..63) */
#define SDCP_CLAIM_SIZE 96          /* firmware hash (0..31), then device signature (32..95) */
#define SDCP_IV_SIZE 16
#define SDCP_MAX_KDF_OUTPUT 0x1FFFFFFFu
#define SDCP_MAX_RANDOM_REQUEST 1024u

/* The key block of a connection. MacKey comes first, so a pointer to the whole block also
 * serves as the 32-byte key of the MAC functions and of SdcpDeriveIv. */
typedef struct SdcpApplicationKeys {
  uint8_t MacKey[32];
  uint8_t AesKey[32];
} SdcpApplicationKeys;

/* One piece of the data that SdcpMac authenticates; a part of length 0 adds nothing. */
typedef struct SdcpMacPart {
  const uint8_t* Data;
  size_t Length;
} SdcpMacPart;

/* ---- Key schedule ---------------------------------------------------------------- */

/* Counter-mode KDF with HMAC-SHA-256 (32-bit counter from 1, then the label with its NUL,
 * the context, and the output length in bits as 32 bits). The whole key (at least 32
 * bytes) keys the HMAC. outputLength is at most SDCP_MAX_KDF_OUTPUT; 0 writes nothing. */
int32_t SdcpKdf(const uint8_t* key, size_t keyLength, const char* label, const uint8_t* context,
                size_t contextLength, uint8_t* output, size_t outputLength);

/* Master secret: SdcpKdf(ECDH(own private key, peer public key), "master secret",
 * first nonce[0..31] || second nonce[0..31]). */
int32_t SdcpDeriveMasterSecret(const uint8_t* peerPublicKey, size_t peerKeyLength, const uint8_t* ownPrivateKey,
                               size_t ownKeyLength, const uint8_t* firstNonce, size_t firstNonceLength,
                               const uint8_t* secondNonce, size_t secondNonceLength, uint8_t* output,
                               size_t outputLength);

/* Application keys: SdcpKdf(master secret, "application keys", no context, 64 bytes). */
int32_t SdcpDeriveApplicationKeys(const uint8_t* masterSecret, size_t masterSecretLength,
                                  SdcpApplicationKeys* output);

/* ---- Message authentication -------------------------------------------------------- */

/* HMAC-SHA-256 under key[0..31] over the label with its NUL, then the parts in order.
 * Writes exactly 32 bytes; outputLength is at least 32. */
int32_t SdcpMac(const uint8_t* key, const char* label, const SdcpMacPart* parts, size_t partCount,
                uint8_t* output, size_t outputLength);

/* "connect" over claimHash[0..31]. */
int32_t SdcpMacConnect(const uint8_t* key, const uint8_t* claimHash, size_t claimHashLength, uint8_t* output,
                       size_t outputLength);
/* "reconnect" over value[0..31]. */
int32_t SdcpMacReconnect(const uint8_t* key, const uint8_t* value, size_t valueLength, uint8_t* output,
                         size_t outputLength);
/* "sample" over first (whole), second[0..15], third (whole). */
int32_t SdcpMacSample(const uint8_t* key, const uint8_t* first, size_t firstLength, const uint8_t* second,
                      size_t secondLength, const uint8_t* third, size_t thirdLength, uint8_t* output,
                      size_t outputLength);
/* "identify" over first (whole), second (whole). */
int32_t SdcpMacIdentify(const uint8_t* key, const uint8_t* first, size_t firstLength, const uint8_t* second,
                        size_t secondLength, uint8_t* output, size_t outputLength);
/* 0 when expected[0..31] equals the "enroll" MAC over the whole nonce; otherwise
 * SDCP_ERR_MD_BAD_INPUT_DATA (as for a failed argument test) or a failing MAC step's code. */
int32_t SdcpCheckEnrollId(const uint8_t* key, const uint8_t* nonce, size_t nonceLength, const uint8_t* expected,
                          size_t expectedLength);

/* IV = first 16 bytes of HMAC-SHA-256(key[0..31], "iv" NUL || BE32(*counter)). The counter
 * is only read. Writes exactly 16 bytes; ivLength is at least 16. */
int32_t SdcpDeriveIv(const uint8_t* key, const uint32_t* counter, uint8_t* iv, size_t ivLength);

/* ---- Claim digests --------------------------------------------------------------- */

/* SHA-256 of 0xC0 0x01 || firmware hash (whole) || firmware public key (whole, >= 65). */
int32_t SdcpFirmwareDigest(const uint8_t* firmwareHash, size_t firmwareHashLength, const uint8_t* firmwarePublicKey,
                           size_t firmwarePublicKeyLength, uint8_t* output, size_t outputLength);

/* SHA-256 of model certificate (whole) || device public key (65) || firmware public key
 * (65) || claim[0..31] || model signature (64) || claim[32..95]. */
int32_t SdcpHashClaim(const uint8_t* modelCertificate, size_t modelCertificateLength, const uint8_t* devicePublicKey,
                      size_t devicePublicKeyLength, const uint8_t* firmwarePublicKey, size_t firmwarePublicKeyLength,
                      const uint8_t* claim, const uint8_t* modelSignature, uint8_t* output, size_t outputLength);

/* SHA-256 of exactly 32 input bytes into 32 output bytes; inputLength is not consulted. */
int32_t SdcpHash(const uint8_t* input, size_t inputLength, uint8_t* digest);

/* ---- Random, keys, signatures, agreement ------------------------------------------- */

/* count bytes (1..1024) from a freshly seeded CTR_DRBG. */
int32_t SdcpGenRand(uint8_t* output, size_t count);

/* A new P-256 key pair as a 97-byte key pair block. */
int32_t SdcpKeyGen(uint8_t* keyPair);

/* Deterministic ECDSA (RFC 6979, SHA-256) over hash[0..31] into a 64-byte signature. */
int32_t SdcpSign(const uint8_t* privateKey, size_t privateKeyLength, const uint8_t* hash, size_t hashLength,
                 uint8_t* signature);

/* ECDSA verification; the public key length must be exactly 65. 0 when valid. */
int32_t SdcpVerify(const uint8_t* publicKey, size_t publicKeyLength, const uint8_t* hash, size_t hashLength,
                   const uint8_t* signature);

/* ECDH: X(own private key * peer public key[0..64]) as 32 bytes. */
int32_t SdcpSecretAgreement(const uint8_t* peerPublicKey, size_t peerKeyLength, const uint8_t* ownPrivateKey,
                            size_t ownKeyLength, uint8_t* sharedSecret);

/* A new firmware key pair (97 bytes) and the claim (96 bytes): SHA-256 of the image, then
 * the device's signature over SdcpFirmwareDigest(that hash, the new public key). */
int32_t SdcpMakeFirmwareClaim(const uint8_t* devicePrivateKey, size_t deviceKeyLength, const uint8_t* firmwareImage,
                              size_t imageLength, uint8_t* firmwareKeyPair, uint8_t* claim);

/* ---- AES-256-CBC under the application keys ---------------------------------------- */

/* Derives the IV from MacKey and *counter into iv (>= 16 bytes), then encrypts with
 * PKCS#7 padding under AesKey. ciphertextSize must be at least plaintextLength + 16;
 * when it is not, that size is stored in *ciphertextLength and
 * SDCP_ERR_ECP_BUFFER_TOO_SMALL returned. */
int32_t SdcpEncrypt(const SdcpApplicationKeys* keys, const uint32_t* counter, const uint8_t* plaintext,
                    size_t plaintextLength, uint8_t* iv, size_t ivLength, uint8_t* ciphertext, size_t ciphertextSize,
                    size_t* ciphertextLength);

/* Decrypts under AesKey with the given 16-byte IV and strips the padding. The plaintext
 * buffer must hold ciphertextLength bytes. */
int32_t SdcpDecrypt(const SdcpApplicationKeys* keys, const uint8_t* ciphertext, size_t ciphertextLength,
                    const uint8_t* iv, size_t ivLength, uint8_t* plaintext, size_t* plaintextLength);

#ifdef __cplusplus
}
#endif

#endif /* FERROWYN_SDCP_SDCP_H */
