// The bridge's test credentials: the project's test certificate chain (made at build time by
// ferrowyn-test-certificates) and the private keys of its three model certificates, so the
// bridge can present a model certificate that the adapter library carries and sign with its
// key. The test root is here for the checking side of tests and the tool; the adapter
// library never holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/BridgeState.h"

namespace ferrowyn::sim {

enum class TestCertificateId { kModelA, kModelB, kModelC, kIntermediateX, kIntermediateY, kIssuingP, kRoot };

inline constexpr std::size_t kTestModelEntries = 3;

std::span<const std::uint8_t> TestCertificate(TestCertificateId id);
// The private scalar of model certificate `entry` (0 A, 1 B, 2 C).
std::span<const std::uint8_t, 32> TestModelKey(std::size_t entry);

// The test root as a copy the checking side keeps as its trust anchor.
std::vector<std::uint8_t> TestRootAnchor();

// The model certificate of `entry` with its key, and the intermediate CA that issued it.
ModelCredentials TestModelCredentials(std::size_t entry);

}  // namespace ferrowyn::sim
