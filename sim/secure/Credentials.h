// The bridge's long-lived secure-connection credentials, as a device holds them from its
// manufacture: a model key with its X.509 certificate (issued by a model CA that a checking
// host trusts), a device key of its own, and the model's signature over the device key.
//
// Without outside credentials the bridge makes everything from its seed: a self-signed
// P-256 model CA "Ferrowyn Bridge Model CA", and the model certificate (subject
// "Secure BIO Sensor") that it issues. Certificates are signed with deterministic ECDSA, so
// the same seed gives the same bytes in every run.
//
// The model signature is ECDSA over SHA-256(0xC0 0x00 || device public key), the sibling of
// the device's firmware signature over SHA-256(0xC0 0x01 || firmware hash || firmware key).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/BridgeState.h"
#include "sim/Secret.h"
#include "sim/secure/DeterministicRandom.h"

namespace ferrowyn::sim::secure {

using PublicKey = std::array<std::uint8_t, 65>;  // 0x04, X, Y
using Signature = std::array<std::uint8_t, 64>;  // r, s
using Digest = std::array<std::uint8_t, 32>;

struct EcKeyPair {
  PublicKey publicKey{};
  Secret<32> privateKey;
};

// A new P-256 key pair drawn from the generator.
bool MakeKeyPair(DeterministicRandom& random, EcKeyPair& pair);
// The public key of a private scalar; false when the scalar is not a valid key.
bool PublicKeyOf(const Secret<32>& privateKey, PublicKey& publicKey);

struct Credentials {
  std::vector<std::uint8_t> modelCaCertificate;  // DER
  std::vector<std::uint8_t> modelCertificate;    // DER
  EcKeyPair modelKey;
  EcKeyPair deviceKey;
  Signature modelSignature{};
};

// Builds the credentials of a bridge; false when a step of the cryptography fails.
bool MakeCredentials(std::uint64_t seed, const std::optional<ModelCredentials>& model, Credentials& credentials);

}  // namespace ferrowyn::sim::secure
