// The device side of the Secure Device Connection Protocol, as the bridge plays it.
//
// Long-lived: the credentials (model key and certificate, device key, model signature).
// Per boot: a new firmware key pair, the firmware hash of the running image and the
// device's signature over SHA-256(0xC0 0x01 || firmware hash || firmware public key); the
// claim is the model certificate, device key, firmware key, firmware hash and the two
// signatures, as the connect answer lays them out.
//
// A connect takes the host's random and ephemeral public key, draws the device random and
// agrees a shared secret between the host key and the firmware key; the master secret is
// derived from it with the host random first, the application keys from the master secret.
// The answer carries the claim and MAC("connect", SHA-256 of the claim) under the MAC key.
// A reconnect answers MAC("reconnect", host random). An authenticated identification
// answers MAC("identify", host nonce || identity). The session keys outlive a start-up
// command; a boot or ClearSession loses them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/BridgeState.h"
#include "sim/Secret.h"
#include "sim/secure/Credentials.h"
#include "sim/secure/DeterministicRandom.h"

namespace ferrowyn::sim {

// What a checking host needs to know of the bridge: none of it is secret.
struct SecureFacts {
  std::vector<std::uint8_t> modelCaCertificate;  // DER, the issuer of the model certificate
  std::vector<std::uint8_t> modelCertificate;    // DER
  std::array<std::uint8_t, 65> modelPublicKey{};
  std::array<std::uint8_t, 65> devicePublicKey{};
  std::array<std::uint8_t, 65> firmwarePublicKey{};  // this boot's
  std::array<std::uint8_t, 32> firmwareHash{};
  std::uint32_t boots = 0;   // boots since the bridge was made (the first is 1)
  bool sessionKeys = false;  // a connect has set up application keys this boot
  bool ready = false;        // the credentials could be made
};

namespace secure {

// Sizes of the connect and reconnect data the host sends.
constexpr std::size_t kConnectDataSize = 101;
constexpr std::size_t kReconnectDataSize = 34;
constexpr std::size_t kRandomSize = 32;
constexpr std::size_t kMacSize = 32;
constexpr std::size_t kClaimTailSize = 65 + 65 + 32 + 64 + 64;  // after the model certificate: 290

// The part of the device that a command changes: the session keys and pending answers.
struct SessionState {
  bool keysValid = false;
  Secret<64> applicationKeys;
  std::optional<std::vector<std::uint8_t>> connectResponse;
  std::optional<std::vector<std::uint8_t>> reconnectResponse;
  std::optional<std::array<std::uint8_t, 32>> identifyNonce;
};

class SecureDevice {
 public:
  // Makes the credentials; the device answers no secure command when this fails.
  void Init(std::uint64_t seed, const std::optional<ModelCredentials>& model);
  // A boot of the firmware image: new firmware key and claim; the session is gone.
  void Boot(std::span<const std::uint8_t> firmwareImage);
  // What a start-up command forgets: pending answers and the identify nonce (keys stay).
  void DropPending();
  // Forgets the session keys as well.
  void ClearSession();

  // The commands, each answering the status byte of its exchange.
  std::uint8_t Connect(std::span<const std::uint8_t> data);
  std::uint8_t Reconnect(std::span<const std::uint8_t> data, bool acceptWithoutKeys);
  const std::optional<std::vector<std::uint8_t>>& ConnectResponse() const { return connectResponse_; }
  const std::optional<std::vector<std::uint8_t>>& ReconnectResponse() const { return reconnectResponse_; }

  bool KeysValid() const { return keysValid_; }
  bool Draw(std::span<std::uint8_t> output) { return random_.Draw(output); }

  void SetIdentifyNonce(std::span<const std::uint8_t, 32> nonce);
  bool IdentifyNoncePending() const { return identifyNonce_.has_value(); }
  // The nonce of the last 85/0B, once.
  std::optional<std::array<std::uint8_t, 32>> TakeIdentifyNonce();
  // MAC("identify", nonce || identity) under the session's MAC key.
  bool IdentifyAuthentication(std::span<const std::uint8_t, 32> nonce, std::span<const std::uint8_t, 32> identity,
                              std::span<std::uint8_t, 32> value) const;

  SecureFacts Facts() const;

  // For a command that must leave the device as it was.
  SessionState SaveSession() const {
    return {keysValid_, applicationKeys_, connectResponse_, reconnectResponse_, identifyNonce_};
  }
  void RestoreSession(const SessionState& saved) {
    keysValid_ = saved.keysValid;
    applicationKeys_ = saved.applicationKeys;
    connectResponse_ = saved.connectResponse;
    reconnectResponse_ = saved.reconnectResponse;
    identifyNonce_ = saved.identifyNonce;
  }

 private:
  std::uint64_t seed_ = 0;
  bool ready_ = false;
  std::uint32_t boots_ = 0;
  Credentials credentials_;
  EcKeyPair firmwareKey_;
  Digest firmwareHash_{};
  Signature deviceSignature_{};
  Digest claimHash_{};
  bool claimReady_ = false;
  DeterministicRandom random_{0, "unseeded"};

  bool keysValid_ = false;
  Secret<64> applicationKeys_;  // MAC key, then AES key
  std::optional<std::vector<std::uint8_t>> connectResponse_;
  std::optional<std::vector<std::uint8_t>> reconnectResponse_;
  std::optional<std::array<std::uint8_t, 32>> identifyNonce_;
};

}  // namespace secure
}  // namespace ferrowyn::sim
