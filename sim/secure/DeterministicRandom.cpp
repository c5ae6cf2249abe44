// Seeding and drawing of the bridge's deterministic generator.
#include "sim/secure/DeterministicRandom.h"

#include <mbedtls/hmac_drbg.h>

#include <algorithm>
#include <vector>

#include "sim/Secret.h"

namespace ferrowyn::sim::secure {
namespace {

// Writes the low byte first whatever the host's byte order, so the seed material is the same on
// every platform: 258 becomes 02 01 and six zero bytes.
void AppendU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

struct DeterministicRandom::Generator {
  Generator() { mbedtls_hmac_drbg_init(&drbg); }
  ~Generator() { mbedtls_hmac_drbg_free(&drbg); }  // wipes the generator state
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;
  mbedtls_hmac_drbg_context drbg;
};

DeterministicRandom::DeterministicRandom(std::uint64_t seed, std::string_view purpose, std::uint64_t number) {
  Reseed(seed, purpose, number);
}

// Defined here because unique_ptr can delete a Generator only where the type is complete.
DeterministicRandom::~DeterministicRandom() = default;

void DeterministicRandom::Reseed(std::uint64_t seed, std::string_view purpose, std::uint64_t number) {
  // A fresh context replaces the old one, whose destructor wipes it, so nothing of the previous
  // sequence carries over.
  generator_ = std::make_unique<Generator>();
  // Seed material: a fixed prefix, the seed, the purpose with its length, the number.
  std::vector<std::uint8_t> material{'f', 'e', 'r', 'r', 'o', 'w', 'y', 'n', '-', 's', 'i', 'm'};
  AppendU64(material, seed);
  // The length before the purpose marks where the text ends, so different inputs cannot run
  // together into the same material.
  AppendU64(material, purpose.size());
  material.insert(material.end(), purpose.begin(), purpose.end());
  AppendU64(material, number);
  const mbedtls_md_info_t* sha256 = mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
  // Seeding from a buffer attaches no entropy source, which is why the output depends on the
  // material alone.
  ready_ =
      sha256 != nullptr && mbedtls_hmac_drbg_seed_buf(&generator_->drbg, sha256, material.data(), material.size()) == 0;
  WipeBytes(material);
}

// On false, the output may be partly filled and must not be used.
bool DeterministicRandom::Draw(std::span<std::uint8_t> output) {
  if (!ready_) return false;
  // The generator hands out at most MBEDTLS_HMAC_DRBG_MAX_REQUEST bytes per call.
  while (!output.empty()) {
    // With a limit of 1024, a request for 2500 bytes is drawn as 1024, 1024 and 452.
    const std::size_t part = std::min<std::size_t>(output.size(), MBEDTLS_HMAC_DRBG_MAX_REQUEST);
    if (mbedtls_hmac_drbg_random(&generator_->drbg, output.data(), part) != 0) return false;
    output = output.subspan(part);
  }
  return true;
}

int DeterministicRandom::Callback(void* self, unsigned char* output, std::size_t length) {
  // Any failed draw becomes a nonzero code, which makes the calling mbedTLS operation fail too.
  return static_cast<DeterministicRandom*>(self)->Draw({output, length}) ? 0 : MBEDTLS_ERR_HMAC_DRBG_REQUEST_TOO_BIG;
}

}  // namespace ferrowyn::sim::secure
