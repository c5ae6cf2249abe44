// The bridge's secure-connection arithmetic: boot claim, connect, reconnect and the
// authentication of a match, on the SDCP functions and mbedTLS.
#include "sim/secure/SecureDevice.h"

#include <mbedtls/sha256.h>

#include "sdcp/Sdcp.h"
#include "sim/DeviceStatus.h"
#include "sim/Wire.h"

namespace ferrowyn::sim::secure {
namespace {

// ConnectData: u16 32, host random, u16 65, host public key.
constexpr std::size_t kHostRandomOffset = 2;
// The offsets add up as 2 + 32 = 34 for the key length, 34 + 2 = 36 for the key, and 36 + 65 = 101
// for the whole, so changing one size breaks the build here and not the parsing.
constexpr std::size_t kKeyLengthOffset = 34;
constexpr std::size_t kHostKeyOffset = 36;
static_assert(kHostRandomOffset + kRandomSize == kKeyLengthOffset && kKeyLengthOffset + 2 == kHostKeyOffset &&
              kHostKeyOffset + SDCP_PUBLIC_KEY_SIZE == kConnectDataSize);
static_assert(kClaimTailSize == 290 && 2 + kRandomSize == kReconnectDataSize);

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Low byte first, to match the lengths the host sends; bits above the sixteenth are dropped.
void AppendU16(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

// Only makes the credentials. Connect keeps failing until a Boot has also built the claim.
void SecureDevice::Init(std::uint64_t seed, const std::optional<ModelCredentials>& model) {
  seed_ = seed;
  ready_ = MakeCredentials(seed, model, credentials_);
}

void SecureDevice::Boot(std::span<const std::uint8_t> firmwareImage) {
  // Counted before the reseeding below, so the first boot uses number 1 and every boot gets its
  // own random sequence.
  ++boots_;
  ClearSession();
  random_.Reseed(seed_, "session", boots_);
  // Stays false until the last step succeeds, so a boot that fails halfway leaves no earlier claim
  // in use.
  claimReady_ = false;
  if (!ready_) return;

  // The firmware key has a generator of its own, so making it takes nothing from the session
  // sequence that supplies the device randoms.
  DeterministicRandom firmwareRandom(seed_, "firmware key", boots_);
  Digest digest{};
  std::array<std::uint8_t, SDCP_CLAIM_SIZE> claim{};
  const EcKeyPair& device = credentials_.deviceKey;
  // The order matters: the digest covers the image hash and the new public key, and the signature
  // covers the digest.
  const bool made = MakeKeyPair(firmwareRandom, firmwareKey_) &&
                    mbedtls_sha256(firmwareImage.data(), firmwareImage.size(), firmwareHash_.data(), 0) == 0 &&
                    SdcpFirmwareDigest(firmwareHash_.data(), firmwareHash_.size(), firmwareKey_.publicKey.data(),
                                       firmwareKey_.publicKey.size(), digest.data(), digest.size()) == SDCP_OK &&
                    SdcpSign(device.privateKey.data(), device.privateKey.size(), digest.data(), digest.size(),
                             deviceSignature_.data()) == SDCP_OK;
  if (!made) return;
  // Here the hash fills bytes 0 to 31 and the device signature 32 to 95. The model signature is
  // passed to the hashing separately, whereas the connect answer places it between the two.
  std::copy(firmwareHash_.begin(), firmwareHash_.end(), claim.begin());
  std::copy(deviceSignature_.begin(), deviceSignature_.end(), claim.begin() + 32);
  const std::vector<std::uint8_t>& certificate = credentials_.modelCertificate;
  // The claim is fixed for the whole boot, so its hash is computed once and every connect
  // authenticates the same value.
  claimReady_ = SdcpHashClaim(certificate.data(), certificate.size(), device.publicKey.data(), device.publicKey.size(),
                              firmwareKey_.publicKey.data(), firmwareKey_.publicKey.size(), claim.data(),
                              credentials_.modelSignature.data(), claimHash_.data(), claimHash_.size()) == SDCP_OK;
}

void SecureDevice::DropPending() {
  connectResponse_.reset();
  reconnectResponse_.reset();
  identifyNonce_.reset();
}

void SecureDevice::ClearSession() {
  DropPending();
  keysValid_ = false;
  applicationKeys_.Wipe();
}

// Checks the host's data, derives the keys and builds the answer. The old connect answer goes
// first, so a failed connect leaves none to read; session keys from an earlier connect stay in
// force until new ones have been derived.
std::uint8_t SecureDevice::Connect(std::span<const std::uint8_t> data) {
  connectResponse_.reset();
  if (!claimReady_) return device_status::kFailure;
  // The size is tested first because the later tests read at fixed offsets. The value 0x04 marks
  // an uncompressed point, the only form accepted.
  if (data.size() != kConnectDataSize || ReadU16(data, 0) != kRandomSize ||
      ReadU16(data, kKeyLengthOffset) != SDCP_PUBLIC_KEY_SIZE || data[kHostKeyOffset] != 0x04)
    return device_status::kInvalidParameter;
  const std::span<const std::uint8_t> hostRandom = data.subspan(kHostRandomOffset, kRandomSize);
  const std::span<const std::uint8_t> hostKey = data.subspan(kHostKeyOffset, SDCP_PUBLIC_KEY_SIZE);

  std::array<std::uint8_t, kRandomSize> deviceRandom{};
  // Drawn after the format checks, so malformed data does not advance the session sequence.
  if (!random_.Draw(deviceRandom)) return device_status::kFailure;
  Secret<32> master;
  // A host key that is no point of the curve fails the agreement: the host's fault.
  if (SdcpDeriveMasterSecret(hostKey.data(), hostKey.size(), firmwareKey_.privateKey.data(),
                             firmwareKey_.privateKey.size(), hostRandom.data(), hostRandom.size(), deviceRandom.data(),
                             deviceRandom.size(), master.data(), master.size()) != SDCP_OK)
    return device_status::kInvalidParameter;
  SdcpApplicationKeys keys{};
  std::array<std::uint8_t, kMacSize> mac{};
  // The keys are held locally until the MAC has succeeded too, so a failure in either step leaves
  // the stored session keys unchanged.
  const bool derived =
      SdcpDeriveApplicationKeys(master.data(), master.size(), &keys) == SDCP_OK &&
      SdcpMacConnect(keys.MacKey, claimHash_.data(), claimHash_.size(), mac.data(), mac.size()) == SDCP_OK;
  if (derived) {
    std::copy(std::begin(keys.MacKey), std::end(keys.MacKey), applicationKeys_.data());
    std::copy(std::begin(keys.AesKey), std::end(keys.AesKey), applicationKeys_.data() + 32);
  }
  // The key structure is a plain type that does not clear itself, so it is wiped before the
  // failure return, on both outcomes.
  WipeBytes({reinterpret_cast<std::uint8_t*>(&keys), sizeof keys});
  if (!derived) return device_status::kFailure;

  // ConnectResponse: u16 32, device random, u16 claim length, the claim, u16 32, MAC.
  const std::vector<std::uint8_t>& certificate = credentials_.modelCertificate;
  std::vector<std::uint8_t> response;
  AppendU16(response, kRandomSize);
  Append(response, deviceRandom);
  // The claim length counts the certificate and the 290 bytes after it: a 400-byte certificate
  // gives 690, and the whole answer is then 2 + 32 + 2 + 690 + 2 + 32 = 760 bytes.
  AppendU16(response, certificate.size() + kClaimTailSize);
  Append(response, certificate);
  Append(response, credentials_.deviceKey.publicKey);
  Append(response, firmwareKey_.publicKey);
  Append(response, firmwareHash_);
  Append(response, credentials_.modelSignature);
  Append(response, deviceSignature_);
  AppendU16(response, kMacSize);
  Append(response, mac);

  keysValid_ = true;
  connectResponse_ = std::move(response);
  // A pending reconnect answer or identify nonce belongs to the session before these keys, so
  // neither may carry over.
  reconnectResponse_.reset();
  identifyNonce_.reset();
  return device_status::kSuccess;
}

// Makes no new keys: the answer shows that the device still holds those of the last connect. As in
// Connect, the old answer is dropped before any check.
std::uint8_t SecureDevice::Reconnect(std::span<const std::uint8_t> data, bool acceptWithoutKeys) {
  reconnectResponse_.reset();
  if (data.size() != kReconnectDataSize || ReadU16(data, 0) != kRandomSize) return device_status::kInvalidParameter;
  // Stays all zero when there are no session keys and acceptWithoutKeys is set; the answer then
  // has its normal 34-byte form and the status is success.
  std::array<std::uint8_t, kMacSize> mac{};
  if (keysValid_) {
    // The MAC key is the first half of applicationKeys_, so the start of the buffer serves as the
    // key. The + 2 skips the length field.
    if (SdcpMacReconnect(applicationKeys_.data(), data.data() + 2, kRandomSize, mac.data(), mac.size()) != SDCP_OK)
      return device_status::kFailure;
  } else if (!acceptWithoutKeys) {
    return device_status::kNoSessionKeys;
  }
  std::vector<std::uint8_t> response;
  AppendU16(response, kMacSize);
  Append(response, mac);
  reconnectResponse_ = std::move(response);
  return device_status::kSuccess;
}

// Replaces any nonce not yet taken. Whether session keys exist is for the caller to check.
void SecureDevice::SetIdentifyNonce(std::span<const std::uint8_t, 32> nonce) {
  identifyNonce_.emplace();
  std::copy(nonce.begin(), nonce.end(), identifyNonce_->begin());
}

std::optional<std::array<std::uint8_t, 32>> SecureDevice::TakeIdentifyNonce() {
  std::optional<std::array<std::uint8_t, 32>> nonce = identifyNonce_;
  // Clearing it on the way out limits a nonce to one identification, whatever the outcome of that
  // one; a second call gets an empty result.
  identifyNonce_.reset();
  return nonce;
}

bool SecureDevice::IdentifyAuthentication(std::span<const std::uint8_t, 32> nonce,
                                          std::span<const std::uint8_t, 32> identity,
                                          std::span<std::uint8_t, 32> value) const {
  // Returns without touching value, so what the caller put there remains.
  if (!keysValid_) return false;
  return SdcpMacIdentify(applicationKeys_.data(), nonce.data(), nonce.size(), identity.data(), identity.size(),
                         value.data(), value.size()) == SDCP_OK;
}

// Returns copies, which later boots do not update. Before the first boot, the firmware fields are
// all zero and boots is 0.
SecureFacts SecureDevice::Facts() const {
  SecureFacts facts;
  facts.modelCaCertificate = credentials_.modelCaCertificate;
  facts.modelCertificate = credentials_.modelCertificate;
  facts.modelPublicKey = credentials_.modelKey.publicKey;
  facts.devicePublicKey = credentials_.deviceKey.publicKey;
  facts.firmwarePublicKey = firmwareKey_.publicKey;
  facts.firmwareHash = firmwareHash_;
  facts.boots = boots_;
  facts.sessionKeys = keysValid_;
  // Needs both the credentials and this boot's claim, so it is false before the first boot even
  // when Init succeeded.
  facts.ready = ready_ && claimReady_;
  return facts;
}

}  // namespace ferrowyn::sim::secure
