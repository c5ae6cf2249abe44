// Key pairs, certificates and the model signature of the bridge, on mbedTLS.
#include "sim/secure/Credentials.h"

#include <mbedtls/ecp.h>
#include <mbedtls/pk.h>
#include <mbedtls/sha256.h>
#include <mbedtls/x509_crt.h>

#include "sdcp/Sdcp.h"

namespace ferrowyn::sim::secure {
namespace {

// The CA certificate uses this name as both subject and issuer, and the model certificate uses it
// as issuer, so a host can chain the two by name.
constexpr const char* kCaName = "CN=Ferrowyn Bridge Model CA,O=Ferrowyn";
constexpr const char* kModelName = "CN=Secure BIO Sensor,O=Ferrowyn";
// Both bounds are fixed text in YYYYMMDDhhmmss form, not taken from the clock, because a date that
// moved would change the certificate bytes between runs of the same seed.
constexpr const char* kNotBefore = "20210101000000";
constexpr const char* kNotAfter = "20491231235959";

// Owns one mbedTLS key context from init to free. Copying is deleted because a bitwise copy would
// free the same key memory twice.
class PkContext {
 public:
  PkContext() { mbedtls_pk_init(&pk_); }
  ~PkContext() { mbedtls_pk_free(&pk_); }
  PkContext(const PkContext&) = delete;
  PkContext& operator=(const PkContext&) = delete;
  mbedtls_pk_context* get() { return &pk_; }

  // A P-256 key from its private scalar, public half computed.
  bool Load(const Secret<32>& privateKey, DeterministicRandom& random) {
    // The setup gives the context its EC key type and must come before mbedtls_pk_ec. It refuses a
    // context that is already set up, so an object loads one key at most.
    if (mbedtls_pk_setup(&pk_, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) != 0) return false;
    mbedtls_ecp_keypair* key = mbedtls_pk_ec(pk_);
    // Reading the key fills in only the private scalar, and the public point is then computed from
    // it. The generator serves to blind that multiplication: it does not affect the point, but it
    // does advance the caller's sequence.
    return mbedtls_ecp_read_key(MBEDTLS_ECP_DP_SECP256R1, key, privateKey.data(), privateKey.size()) == 0 &&
           mbedtls_ecp_keypair_calc_public(key, DeterministicRandom::Callback, &random) == 0;
  }

 private:
  mbedtls_pk_context pk_;
};

// Ties the writer's init and free to a scope, so every early return in MakeCertificate releases
// the names and extensions gathered so far.
class CertificateWriter {
 public:
  CertificateWriter() { mbedtls_x509write_crt_init(&crt_); }
  ~CertificateWriter() { mbedtls_x509write_crt_free(&crt_); }
  CertificateWriter(const CertificateWriter&) = delete;
  CertificateWriter& operator=(const CertificateWriter&) = delete;
  mbedtls_x509write_cert* get() { return &crt_; }

 private:
  mbedtls_x509write_cert crt_;
};

// Borrows its names and keys, so they must outlive the MakeCertificate call. For a self-signed
// certificate, subject and issuer are the same name and the same key.
struct CertificateRequest {
  const char* subject;
  const char* issuer;
  const Secret<32>* subjectKey;
  const Secret<32>* issuerKey;
  std::uint8_t serial;
  bool authority;  // a CA: may sign certificates
};

// Loads both keys, fills in the writer field by field, then signs and encodes in one call. The
// output der is assigned only at the end, so it keeps its old content when false is returned.
bool MakeCertificate(const CertificateRequest& request, DeterministicRandom& random, std::vector<std::uint8_t>& der) {
  // The writer keeps pointers to these two contexts instead of copying the keys, so both must stay
  // alive until the DER has been written.
  PkContext subject, issuer;
  if (!subject.Load(*request.subjectKey, random) || !issuer.Load(*request.issuerKey, random)) return false;
  CertificateWriter writer;
  mbedtls_x509write_cert* crt = writer.get();
  // The serial is a single raw byte: 1 for the CA and 2 for the model certificate, which keeps the
  // two distinct under one issuer.
  const unsigned char serial[] = {request.serial};
  mbedtls_x509write_crt_set_version(crt, MBEDTLS_X509_CRT_VERSION_3);
  mbedtls_x509write_crt_set_md_alg(crt, MBEDTLS_MD_SHA256);
  mbedtls_x509write_crt_set_subject_key(crt, subject.get());
  mbedtls_x509write_crt_set_issuer_key(crt, issuer.get());
  const unsigned int usage =
      request.authority ? MBEDTLS_X509_KU_KEY_CERT_SIGN | MBEDTLS_X509_KU_CRL_SIGN : MBEDTLS_X509_KU_DIGITAL_SIGNATURE;
  // The basic constraints carry a path length. For the CA it is 0, so it may issue end
  // certificates but no further CA; for the model certificate, -1 leaves the path length out.
  if (mbedtls_x509write_crt_set_subject_name(crt, request.subject) != 0 ||
      mbedtls_x509write_crt_set_issuer_name(crt, request.issuer) != 0 ||
      mbedtls_x509write_crt_set_serial_raw(crt, const_cast<unsigned char*>(serial), sizeof serial) != 0 ||
      mbedtls_x509write_crt_set_validity(crt, kNotBefore, kNotAfter) != 0 ||
      mbedtls_x509write_crt_set_basic_constraints(crt, request.authority ? 1 : 0, request.authority ? 0 : -1) != 0 ||
      mbedtls_x509write_crt_set_key_usage(crt, usage) != 0)
    return false;
  // The writer fills the end of the buffer and answers the length.
  std::vector<std::uint8_t> buffer(2048);
  const int length =
      mbedtls_x509write_crt_der(crt, buffer.data(), buffer.size(), DeterministicRandom::Callback, &random);
  if (length <= 0) return false;
  // With a length of 500, for example, the certificate occupies bytes 1548 to 2047 of the buffer,
  // and only those are kept.
  der.assign(buffer.end() - length, buffer.end());
  return true;
}

// The model's signature over its device key.
bool SignDeviceKey(const Secret<32>& modelKey, const PublicKey& deviceKey, Signature& signature) {
  // The 67-byte message has the tag at 0 and 1 and the key from 2 to 66. The tag's second byte
  // differs from the one for firmware signatures, so a signature of one kind does not verify as
  // the other.
  std::array<std::uint8_t, 2 + 65> message{0xC0, 0x00};
  std::copy(deviceKey.begin(), deviceKey.end(), message.begin() + 2);
  Digest digest{};
  if (mbedtls_sha256(message.data(), message.size(), digest.data(), 0) != 0) return false;
  return SdcpSign(modelKey.data(), modelKey.size(), digest.data(), digest.size(), signature.data()) == SDCP_OK;
}

}  // namespace

// Draws the key from the caller's generator, so the result depends on everything drawn from it
// before. On false, the pair may be partly written and must not be used.
bool MakeKeyPair(DeterministicRandom& random, EcKeyPair& pair) {
  mbedtls_ecp_keypair key;
  mbedtls_ecp_keypair_init(&key);
  std::size_t publicLength = 0, privateLength = 0;
  // The chain stops at the first failure, and the key context is freed after it on either outcome.
  const bool made =
      mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, &key, DeterministicRandom::Callback, &random) == 0 &&
      mbedtls_ecp_write_public_key(&key, MBEDTLS_ECP_PF_UNCOMPRESSED, &publicLength, pair.publicKey.data(),
                                   pair.publicKey.size()) == 0 &&
      mbedtls_ecp_write_key_ext(&key, &privateLength, pair.privateKey.data(), pair.privateKey.size()) == 0;
  mbedtls_ecp_keypair_free(&key);
  // P-256 scalars are always written as 32 bytes, leading zeros included.
  return made && publicLength == pair.publicKey.size() && privateLength == pair.privateKey.size();
}

bool PublicKeyOf(const Secret<32>& privateKey, PublicKey& publicKey) {
  // The blinding has its own fixed generator, so the call needs none from the caller and disturbs
  // no other sequence. The public key depends on the scalar alone.
  DeterministicRandom blinding(0, "public key");
  PkContext pk;
  std::size_t length = 0;
  return pk.Load(privateKey, blinding) &&
         mbedtls_ecp_write_public_key(mbedtls_pk_ec(*pk.get()), MBEDTLS_ECP_PF_UNCOMPRESSED, &length, publicKey.data(),
                                      publicKey.size()) == 0 &&
         length == publicKey.size();
}

// Fills the credentials in steps and may leave them partly filled on false, so callers must go by
// the result.
bool MakeCredentials(std::uint64_t seed, const std::optional<ModelCredentials>& model, Credentials& credentials) {
  DeterministicRandom random(seed, "credentials");
  // The device key is drawn first, before the choice of model, so a seed gives the same device key
  // with or without outside model credentials. Moving this draw would change the keys of every
  // seed.
  if (!MakeKeyPair(random, credentials.deviceKey)) return false;
  if (model) {
    credentials.modelKey.privateKey = model->privateKey;
    if (!PublicKeyOf(credentials.modelKey.privateKey, credentials.modelKey.publicKey)) return false;
    credentials.modelCertificate = model->certificate;
    credentials.modelCaCertificate = model->caCertificate;
  } else {
    // The CA key lives only in this block: it signs the two certificates below and is not kept in
    // the credentials.
    EcKeyPair caKey;
    if (!MakeKeyPair(random, caKey) || !MakeKeyPair(random, credentials.modelKey)) return false;
    const CertificateRequest ca{kCaName, kCaName, &caKey.privateKey, &caKey.privateKey, 1, true};
    const CertificateRequest modelRequest{kModelName,        kCaName, &credentials.modelKey.privateKey,
                                          &caKey.privateKey, 2,       false};
    if (!MakeCertificate(ca, random, credentials.modelCaCertificate) ||
        !MakeCertificate(modelRequest, random, credentials.modelCertificate))
      return false;
  }
  // This comes last because it needs the final model key, whichever branch supplied it, as well as
  // the device key.
  return SignDeviceKey(credentials.modelKey.privateKey, credentials.deviceKey.publicKey, credentials.modelSignature);
}

}  // namespace ferrowyn::sim::secure
