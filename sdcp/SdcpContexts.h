// Scoped owners of the mbedTLS contexts the SDCP functions use.
//
// Every context lives for one call: it is initialised in the constructor and freed in the
// destructor, on every path. mbedTLS's free functions wipe what the context held (hash
// state and HMAC pads, big numbers, generator state, AES key schedule), so no secret
// outlives the call in a context. Errors stay mbedTLS codes; nothing here throws.
#pragma once

#include <mbedtls/cipher.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace sdcp {

using ConstBytes = std::span<const std::uint8_t>;
using Bytes = std::span<std::uint8_t>;

// A SHA-256 context of the message-digest layer, keyed (HMAC) or plain.
class Sha256Context {
 public:
  Sha256Context() { mbedtls_md_init(&ctx_); }
  ~Sha256Context() { mbedtls_md_free(&ctx_); }
  Sha256Context(const Sha256Context&) = delete;
  Sha256Context& operator=(const Sha256Context&) = delete;

  int Setup(bool hmac) {
    const mbedtls_md_info_t* info = mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
    if (info == nullptr) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
    return mbedtls_md_setup(&ctx_, info, hmac ? 1 : 0);
  }
  int Starts() { return mbedtls_md_starts(&ctx_); }
  int Update(ConstBytes data) { return data.empty() ? 0 : mbedtls_md_update(&ctx_, data.data(), data.size()); }
  // output holds at least 32 bytes.
  int Finish(std::uint8_t* output) { return mbedtls_md_finish(&ctx_, output); }

  int HmacStarts(ConstBytes key) { return mbedtls_md_hmac_starts(&ctx_, key.data(), key.size()); }
  int HmacUpdate(ConstBytes data) { return data.empty() ? 0 : mbedtls_md_hmac_update(&ctx_, data.data(), data.size()); }
  int HmacFinish(std::uint8_t* output) { return mbedtls_md_hmac_finish(&ctx_, output); }
  // Starts a new message under the same key.
  int HmacReset() { return mbedtls_md_hmac_reset(&ctx_); }

 private:
  mbedtls_md_context_t ctx_;
};

// A label as it enters a MAC or the KDF: its characters and the terminating NUL.
inline ConstBytes LabelWithNul(const char* label) {
  const std::string_view text(label);
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size() + 1};
}

inline void PutBe32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

class Mpi {
 public:
  Mpi() { mbedtls_mpi_init(&value_); }
  ~Mpi() { mbedtls_mpi_free(&value_); }
  Mpi(const Mpi&) = delete;
  Mpi& operator=(const Mpi&) = delete;
  mbedtls_mpi* get() { return &value_; }

 private:
  mbedtls_mpi value_;
};

class EcpPoint {
 public:
  EcpPoint() { mbedtls_ecp_point_init(&value_); }
  ~EcpPoint() { mbedtls_ecp_point_free(&value_); }
  EcpPoint(const EcpPoint&) = delete;
  EcpPoint& operator=(const EcpPoint&) = delete;
  mbedtls_ecp_point* get() { return &value_; }

 private:
  mbedtls_ecp_point value_;
};

class EcpGroup {
 public:
  EcpGroup() { mbedtls_ecp_group_init(&value_); }
  ~EcpGroup() { mbedtls_ecp_group_free(&value_); }
  EcpGroup(const EcpGroup&) = delete;
  EcpGroup& operator=(const EcpGroup&) = delete;
  int LoadP256() { return mbedtls_ecp_group_load(&value_, MBEDTLS_ECP_DP_SECP256R1); }
  mbedtls_ecp_group* get() { return &value_; }

 private:
  mbedtls_ecp_group value_;
};

class EcpKeyPair {
 public:
  EcpKeyPair() { mbedtls_ecp_keypair_init(&value_); }
  ~EcpKeyPair() { mbedtls_ecp_keypair_free(&value_); }
  EcpKeyPair(const EcpKeyPair&) = delete;
  EcpKeyPair& operator=(const EcpKeyPair&) = delete;
  mbedtls_ecp_keypair* get() { return &value_; }

 private:
  mbedtls_ecp_keypair value_;
};

// The generator of one call: an entropy collector with the platform source and a
// CTR_DRBG (AES-256, default settings) seeded from it with a personalization literal.
class CallRandom {
 public:
  CallRandom() {
    mbedtls_ctr_drbg_init(&drbg_);
    mbedtls_entropy_init(&entropy_);
  }
  ~CallRandom() {
    mbedtls_ctr_drbg_free(&drbg_);
    mbedtls_entropy_free(&entropy_);
  }
  CallRandom(const CallRandom&) = delete;
  CallRandom& operator=(const CallRandom&) = delete;

  // personalization is entered with its terminating NUL.
  int Seed(const char* personalization) {
    const ConstBytes custom = LabelWithNul(personalization);
    return mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_, custom.data(), custom.size());
  }
  // The random callback and its context, for the mbedTLS operations that take them.
  static int Random(void* self, unsigned char* output, size_t length) {
    return mbedtls_ctr_drbg_random(&static_cast<CallRandom*>(self)->drbg_, output, length);
  }
  void* context() { return this; }

 private:
  mbedtls_ctr_drbg_context drbg_;
  mbedtls_entropy_context entropy_;
};

class CipherContext {
 public:
  CipherContext() { mbedtls_cipher_init(&ctx_); }
  ~CipherContext() { mbedtls_cipher_free(&ctx_); }
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  mbedtls_cipher_context_t* get() { return &ctx_; }

 private:
  mbedtls_cipher_context_t ctx_;
};

}  // namespace sdcp
