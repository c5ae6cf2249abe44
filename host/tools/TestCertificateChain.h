// The project's test certificates for the secure connection: a stand-in for the chains a
// sensor's certification gives, so the relay, the bridge and the service's checks can be
// run end to end. None of them is anyone's real CA.
//
//   test root (P-384, self-signed)
//     issuing CA P (P-384)
//       intermediate CA X (P-256)    model certificates A and B (P-256)
//       intermediate CA Y (P-256)    model certificate C (P-256)
//
// Every key is drawn from an HMAC-DRBG seeded with the chain's seed and the certificate's
// name, and the certificates are signed with deterministic ECDSA, so the same seed gives the
// same bytes on every build. Each certificate is brought to its exact length by a
// non-critical padding extension; the lengths are those of the library's built-in table, so
// the relay's buffer sizes hold with the test chain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ferrowyn::tools {

enum class TestCertificate : std::size_t {
  kModelA,
  kModelB,
  kModelC,
  kIntermediateX,
  kIntermediateY,
  kIssuingP,
  kRoot,
};
inline constexpr std::size_t kTestCertificateCount = 7;

// The lengths of the built-in table (the root has no length of its own to meet).
inline constexpr std::array<std::size_t, 6> kTestCertificateLengths{807, 808, 846, 967, 1025, 1114};

inline constexpr std::uint64_t kTestChainSeed = 0x7E57C4A1;

struct TestChain {
  std::array<std::vector<std::uint8_t>, kTestCertificateCount> der;  // by TestCertificate
  // Private scalars of the three model keys (big-endian, 32 bytes): the bridge signs with them.
  std::array<std::array<std::uint8_t, 32>, 3> modelKeys{};

  const std::vector<std::uint8_t>& operator[](TestCertificate which) const {
    return der[static_cast<std::size_t>(which)];
  }
};

// Builds the whole chain; false when a step of the cryptography fails or a length cannot be met.
bool BuildTestChain(std::uint64_t seed, TestChain& chain);

}  // namespace ferrowyn::tools
