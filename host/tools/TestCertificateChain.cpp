// Building the test chain on mbedTLS's certificate writer.
//
// A certificate is written with a padding extension of some length, its DER length is
// measured, and the padding is moved by the difference until the length is exact. An ECDSA
// signature's DER length varies by a byte or two with the signed bytes, so a length that
// keeps missing is retried with other padding bytes (a new signature).
#include "host/tools/TestCertificateChain.h"

#include <mbedtls/ecp.h>
#include <mbedtls/hmac_drbg.h>
#include <mbedtls/md.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace ferrowyn::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kNotBefore = "20170101000000";
constexpr const char* kNotAfter = "20491231235959";

// Our own object identifiers, below a UUID arc (2.25.N), so they name nobody else's.
// .1 the sensor model, .2 its maker, .3 the padding extension.
constexpr std::uint64_t kArc = 0x6A1F'3C52'9B0E'47D1ULL;

void Base128(Bytes& out, std::uint64_t value) {
  std::uint8_t digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 0) {
    --count;
    out.push_back(static_cast<std::uint8_t>(digits[count] | (count > 0 ? 0x80 : 0)));
  }
}

Bytes OwnOid(std::uint8_t leaf) {
  Bytes oid{0x69};  // 2.25: 2 * 40 + 25
  Base128(oid, kArc);
  oid.push_back(leaf);
  return oid;
}

Bytes Tlv(std::uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  const std::size_t length = content.size();
  if (length < 0x80) {
    out.push_back(static_cast<std::uint8_t>(length));
  } else if (length <= 0xFF) {
    out.insert(out.end(), {0x81, static_cast<std::uint8_t>(length)});
  } else {
    out.insert(out.end(), {0x82, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// GeneralNames with one directoryName: the sensor model and maker as attributes of our own.
Bytes ModelAlternativeName(std::string_view model, std::string_view maker) {
  const auto attribute = [](std::uint8_t leaf, std::string_view value) {
    return Tlv(0x31, Tlv(0x30, Concat({Tlv(0x06, OwnOid(leaf)), Tlv(0x0C, Bytes(value.begin(), value.end()))})));
  };
  const Bytes name = Tlv(0x30, Concat({attribute(1, model), attribute(2, maker)}));
  return Tlv(0x30, Tlv(0xA4, name));
}

class Drbg {
 public:
  Drbg(std::uint64_t seed, std::string_view name) {
    mbedtls_hmac_drbg_init(&drbg_);
    std::string material = "ferrowyn-test-certificates";
    for (int i = 0; i < 8; ++i) material.push_back(static_cast<char>(seed >> (8 * i)));
    material += name;
    ready_ = mbedtls_hmac_drbg_seed_buf(&drbg_, mbedtls_md_info_from_type(MBEDTLS_MD_SHA256),
                                        reinterpret_cast<const unsigned char*>(material.data()),
                                        material.size()) == 0;
  }
  ~Drbg() { mbedtls_hmac_drbg_free(&drbg_); }
  Drbg(const Drbg&) = delete;
  Drbg& operator=(const Drbg&) = delete;
  bool Ready() const { return ready_; }
  static int Callback(void* self, unsigned char* out, std::size_t length) {
    return mbedtls_hmac_drbg_random(&static_cast<Drbg*>(self)->drbg_, out, length);
  }

 private:
  mbedtls_hmac_drbg_context drbg_;
  bool ready_ = false;
};

class Key {
 public:
  Key() { mbedtls_pk_init(&pk_); }
  ~Key() { mbedtls_pk_free(&pk_); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  mbedtls_pk_context* get() { return &pk_; }
  bool Generate(mbedtls_ecp_group_id curve, std::uint64_t seed, std::string_view name) {
    Drbg random(seed, name);
    return random.Ready() && mbedtls_pk_setup(&pk_, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) == 0 &&
           mbedtls_ecp_gen_key(curve, mbedtls_pk_ec(pk_), Drbg::Callback, &random) == 0;
  }
  bool PrivateScalar(std::array<std::uint8_t, 32>& out) {
    std::size_t length = 0;
    return mbedtls_ecp_write_key_ext(mbedtls_pk_ec(pk_), &length, out.data(), out.size()) == 0 && length == 32;
  }

 private:
  mbedtls_pk_context pk_;
};

struct Recipe {
  std::string subject;
  mbedtls_ecp_group_id curve;
  std::uint8_t serial;
  bool authority;
  std::string_view model;  // model certificates only
  std::string_view maker;
};

class Writer {
 public:
  Writer() { mbedtls_x509write_crt_init(&crt_); }
  ~Writer() { mbedtls_x509write_crt_free(&crt_); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  mbedtls_x509write_cert* get() { return &crt_; }

 private:
  mbedtls_x509write_cert crt_;
};

// One certificate with `padding` bytes of padding (the first one `salt`).
bool WriteOnce(const Recipe& recipe, Key& subject, const std::string& issuerName, Key& issuer,
               mbedtls_md_type_t digest, std::size_t padding, std::uint8_t salt, Drbg& random, Bytes& der) {
  Writer writer;
  mbedtls_x509write_cert* crt = writer.get();
  unsigned char serial[] = {recipe.serial};
  mbedtls_x509write_crt_set_version(crt, MBEDTLS_X509_CRT_VERSION_3);
  mbedtls_x509write_crt_set_md_alg(crt, digest);
  mbedtls_x509write_crt_set_subject_key(crt, subject.get());
  mbedtls_x509write_crt_set_issuer_key(crt, issuer.get());
  const unsigned int usage =
      recipe.authority ? MBEDTLS_X509_KU_KEY_CERT_SIGN | MBEDTLS_X509_KU_CRL_SIGN : MBEDTLS_X509_KU_DIGITAL_SIGNATURE;
  if (mbedtls_x509write_crt_set_subject_name(crt, recipe.subject.c_str()) != 0 ||
      mbedtls_x509write_crt_set_issuer_name(crt, issuerName.c_str()) != 0 ||
      mbedtls_x509write_crt_set_serial_raw(crt, serial, sizeof serial) != 0 ||
      mbedtls_x509write_crt_set_validity(crt, kNotBefore, kNotAfter) != 0 ||
      mbedtls_x509write_crt_set_basic_constraints(crt, recipe.authority ? 1 : 0, -1) != 0 ||
      mbedtls_x509write_crt_set_key_usage(crt, usage) != 0)
    return false;
  if (!recipe.model.empty()) {
    const Bytes name = ModelAlternativeName(recipe.model, recipe.maker);
    static const unsigned char kSanOid[] = {0x55, 0x1D, 0x11};  // 2.5.29.17
    if (mbedtls_x509write_crt_set_extension(crt, reinterpret_cast<const char*>(kSanOid), sizeof kSanOid, 0,
                                            name.data(), name.size()) != 0)
      return false;
  }
  Bytes pad(padding, 0);
  if (!pad.empty()) pad[0] = salt;
  const Bytes value = Tlv(0x04, pad);
  const Bytes oid = OwnOid(3);
  if (mbedtls_x509write_crt_set_extension(crt, reinterpret_cast<const char*>(oid.data()), oid.size(), 0,
                                          value.data(), value.size()) != 0)
    return false;
  Bytes buffer(4096);
  const int length = mbedtls_x509write_crt_der(crt, buffer.data(), buffer.size(), Drbg::Callback, &random);
  if (length <= 0) return false;
  der.assign(buffer.end() - length, buffer.end());
  return true;
}

// The certificate at exactly `target` bytes (0: no target, no padding to speak of).
bool Write(const Recipe& recipe, Key& subject, const std::string& issuerName, Key& issuer,
           mbedtls_md_type_t digest, std::size_t target, std::uint64_t seed, Bytes& der) {
  Drbg random(seed, recipe.subject + " signature");
  if (!random.Ready()) return false;
  std::size_t padding = 1;
  std::uint8_t salt = 0;
  std::set<std::size_t> tried;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (!WriteOnce(recipe, subject, issuerName, issuer, digest, padding, salt, random, der)) return false;
    if (target == 0 || der.size() == target) return true;
    const std::ptrdiff_t next =
        static_cast<std::ptrdiff_t>(padding) + static_cast<std::ptrdiff_t>(target) - static_cast<std::ptrdiff_t>(der.size());
    if (next < 1) return false;  // the certificate is longer than its length without any padding
    if (!tried.insert(static_cast<std::size_t>(next)).second) {
      ++salt;  // an oscillating signature length: new bytes, a new signature
      tried.clear();
    }
    padding = static_cast<std::size_t>(next);
  }
  return false;
}

constexpr const char* kOrganisation = ",O=Ferrowyn Test Certificates";

}  // namespace

bool BuildTestChain(std::uint64_t seed, TestChain& chain) {
  const auto name = [](const char* common) { return std::string("CN=") + common + kOrganisation; };
  const Recipe recipes[kTestCertificateCount] = {
      {name("Secure BIO Sensor"), MBEDTLS_ECP_DP_SECP256R1, 0x21, false, "FW-TEST-MODEL-A", "Ferrowyn Test Maker"},
      {name("Secure BIO Sensor"), MBEDTLS_ECP_DP_SECP256R1, 0x22, false, "FW-TEST-MODEL-B", "Ferrowyn Test Maker"},
      {name("Secure BIO Sensor"), MBEDTLS_ECP_DP_SECP256R1, 0x23, false, "FW-TEST-MODEL-C", "Ferrowyn Test Maker"},
      {name("Ferrowyn Test Device CA 2021"), MBEDTLS_ECP_DP_SECP256R1, 0x11, true, {}, {}},
      {name("Ferrowyn Test Device CA 2018"), MBEDTLS_ECP_DP_SECP256R1, 0x12, true, {}, {}},
      {name("Ferrowyn Test Secure Devices PCA 2018"), MBEDTLS_ECP_DP_SECP384R1, 0x02, true, {}, {}},
      {name("Ferrowyn Test Devices Root 2017"), MBEDTLS_ECP_DP_SECP384R1, 0x01, true, {}, {}},
  };
  // Issuer of each certificate, by index.
  constexpr std::size_t kIssuer[kTestCertificateCount] = {3, 3, 4, 5, 5, 6, 6};
  const char* const keyNames[kTestCertificateCount] = {"model A", "model B", "model C", "intermediate X",
                                                       "intermediate Y", "issuing P", "root"};
  std::array<std::unique_ptr<Key>, kTestCertificateCount> keys;
  for (std::size_t i = 0; i < kTestCertificateCount; ++i) {
    keys[i] = std::make_unique<Key>();
    if (!keys[i]->Generate(recipes[i].curve, seed, keyNames[i])) return false;
  }
  for (std::size_t i = 0; i < kTestCertificateCount; ++i) {
    const std::size_t issuer = kIssuer[i];
    const mbedtls_md_type_t digest =
        recipes[issuer].curve == MBEDTLS_ECP_DP_SECP384R1 ? MBEDTLS_MD_SHA384 : MBEDTLS_MD_SHA256;
    const std::size_t target = i < kTestCertificateLengths.size() ? kTestCertificateLengths[i] : 0;
    if (!Write(recipes[i], *keys[i], recipes[issuer].subject, *keys[issuer], digest, target, seed, chain.der[i]))
      return false;
  }
  for (std::size_t i = 0; i < chain.modelKeys.size(); ++i)
    if (!keys[i]->PrivateScalar(chain.modelKeys[i])) return false;
  return true;
}

}  // namespace ferrowyn::tools
