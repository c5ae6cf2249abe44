// The secure connection's checks on mbedTLS (X.509) and the SDCP functions.
//
// Compositions, as the device side builds them: the model signature is ECDSA over
// SHA-256(0xC0 0x00 || device public key); the device signature is over the firmware digest
// of (firmware hash, firmware public key); the master secret is agreed between the host key
// and the firmware key, host random first; the claim hash covers the certificate, both keys,
// the firmware hash with the device signature, and the model signature.
#include "host/service/SecureSession.h"

#include <mbedtls/oid.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/sha256.h>
#include <mbedtls/x509_crt.h>

#include <algorithm>
#include <cstring>

#include "adapter/relay/SecureConnectionData.h"
#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "sdcp/Sdcp.h"

namespace ferrowyn::service {
namespace {

namespace data = secure_connection_data;
using Bytes = std::vector<std::uint8_t>;

// Compared byte for byte with the leaf certificate's common name, without a terminator or any case
// folding.
constexpr const char* kModelCommonName = "Secure BIO Sensor";
// Room the service accepts for one answer block; the relay's holds the longest chain.
constexpr std::size_t kLargestBlock = 64 * 1024;

// Owns one mbedTLS certificate list. The structure points to heap memory that the destructor
// frees, so a copy would free it twice.
class Chain {
 public:
  Chain() { mbedtls_x509_crt_init(&crt_); }
  ~Chain() { mbedtls_x509_crt_free(&crt_); }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  // Each call appends to the list, so the order of calls matters: the first certificate added is
  // the leaf that get() exposes and the verification starts from.
  bool Add(std::span<const std::uint8_t> der) { return mbedtls_x509_crt_parse_der(&crt_, der.data(), der.size()) == 0; }
  mbedtls_x509_crt* get() { return &crt_; }

 private:
  mbedtls_x509_crt crt_;
};

// Accepts only a P-256 key and writes it out as 65 bytes: the 0x04 prefix and two coordinates of
// 32 bytes each. The key may be filled in even when the name check then fails, so it counts only
// if the result is true.
bool IsModelLeaf(mbedtls_x509_crt* leaf, std::array<std::uint8_t, 65>& publicKey) {
  // The type is checked first, since mbedtls_pk_ec is meaningful only for an elliptic-curve key.
  if (mbedtls_pk_get_type(&leaf->pk) != MBEDTLS_PK_ECKEY) return false;
  const mbedtls_ecp_keypair* key = mbedtls_pk_ec(leaf->pk);
  if (mbedtls_ecp_keypair_get_group_id(key) != MBEDTLS_ECP_DP_SECP256R1) return false;
  std::size_t length = 0;
  if (mbedtls_ecp_write_public_key(key, MBEDTLS_ECP_PF_UNCOMPRESSED, &length, publicKey.data(), publicKey.size()) != 0 ||
      length != publicKey.size())
    return false;
  // The first common name in the subject decides. Its value has no terminating zero, so the
  // lengths are compared before the bytes.
  for (const mbedtls_x509_name* name = &leaf->subject; name != nullptr; name = name->next)
    if (MBEDTLS_OID_CMP(MBEDTLS_OID_AT_CN, &name->oid) == 0)
      return name->val.len == std::strlen(kModelCommonName) &&
             std::memcmp(name->val.p, kModelCommonName, name->val.len) == 0;
  return false;
}

// A compare whose time does not depend on where the bytes differ.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) {
  // Differences are ORed together: 0x0F against 0x0E leaves 0x01, which no later byte can clear.
  // There is no early exit, and volatile keeps the compiler from adding one.
  volatile std::uint8_t difference = 0;
  for (std::size_t i = 0; i < length; ++i) difference = static_cast<std::uint8_t>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

// A plain memset on a buffer that is about to go out of scope may be optimised away;
// mbedtls_platform_zeroize is made not to be.
void Wipe(std::span<std::uint8_t> bytes) { mbedtls_platform_zeroize(bytes.data(), bytes.size()); }

}  // namespace

const char* SecureCheckName(SecureCheck check) {
  switch (check) {
    case SecureCheck::kNone: return "none";
    case SecureCheck::kRequest: return "request";
    case SecureCheck::kLayout: return "layout";
    case SecureCheck::kChain: return "certificate-chain";
    case SecureCheck::kModelSignature: return "model-signature";
    case SecureCheck::kDeviceSignature: return "device-signature";
    case SecureCheck::kKeys: return "session-keys";
    case SecureCheck::kConnectMac: return "connect-mac";
    case SecureCheck::kReconnectMac: return "reconnect-mac";
    case SecureCheck::kNotSecure: return "not-secure";
  }
  // Reached only for a value outside the enumeration; the switch has no default, so compilers can
  // warn when a new check lacks a name.
  return "unknown";
}

SecureSession::SecureSession(std::vector<std::uint8_t> trustAnchor) : trustAnchor_(std::move(trustAnchor)) {}

// End covers the session keys only, so the host key pair is wiped separately.
SecureSession::~SecureSession() {
  End();
  Wipe(hostKeyPair_);
}

// Leaves the host key pair alone on purpose: VerifyConnect calls this first and still needs the
// private key for the agreement.
void SecureSession::End() {
  secure_ = false;
  Wipe(keys_);
}

HRESULT SecureSession::Send(BiometricUnit& unit, std::span<const std::uint8_t> parameters, Bytes& block) {
  // Stays a failure unless the call on the unit thread replaces it.
  HRESULT result = E_FAIL;
  unit.Run([&] {
    WINBIO_PIPELINE* pipeline = unit.Pipeline();
    PWINBIO_SECURE_CONNECTION_DATA answer = nullptr;
    result = unit.Logged("Sensor.ConnectSecure",
                         pipeline->SensorInterface->ConnectSecure(
                             pipeline, reinterpret_cast<const WINBIO_SECURE_CONNECTION_PARAMS*>(parameters.data()),
                             &answer));
    // The block stays the relay's and is overwritten by the next request: copy it at once.
    if (SUCCEEDED(result) && answer != nullptr) {
      // The size the answer states is capped at 64 KiB. A success without an answer leaves the
      // block as the caller passed it, which is empty, and the callers then report a layout
      // failure.
      const std::size_t size = std::min<std::size_t>(answer->Size, kLargestBlock);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer);
      block.assign(bytes, bytes + size);
    }
  });
  return result;
}

// The returned check, not result, says whether the session stands: result can be a success while a
// signature or MAC check failed. Each attempt drops the previous session first, so a failed
// connect leaves none behind.
SecureCheck SecureSession::Connect(BiometricUnit& unit, ConnectFacts& facts, HRESULT& result) {
  End();
  // Every attempt makes a new key pair and a new random, so an answer to an earlier request does
  // not fit this one.
  if (SdcpKeyGen(hostKeyPair_.data()) != SDCP_OK || SdcpGenRand(hostRandom_.data(), hostRandom_.size()) != SDCP_OK) {
    result = E_FAIL;
    return SecureCheck::kKeys;
  }
  Bytes parameters(ferrowyn::moc::kConnectInputSize);
  auto* input = reinterpret_cast<ferrowyn::moc::ConnectSecureInput*>(parameters.data());
  // The last header value sets the two requests apart: 0 here, 1 in Reconnect.
  input->Header = {static_cast<DWORD>(parameters.size()), 1, 0};
  std::memcpy(input->HostRandom, hostRandom_.data(), hostRandom_.size());
  // The key pair holds the public key first and the private key behind it; only the public part is
  // sent.
  std::memcpy(input->HostPublicKey, hostKeyPair_.data(), SDCP_PUBLIC_KEY_SIZE);
  Bytes block;
  result = Send(unit, parameters, block);
  const SecureCheck check = FAILED(result) ? SecureCheck::kRequest : VerifyConnect(block, facts);
  // The host's private key has served its one agreement.
  Wipe(std::span<std::uint8_t>(hostKeyPair_).subspan(SDCP_PUBLIC_KEY_SIZE));
  return check;
}

// Each check relies on the ones before it: the chain vouches for the model key, that key for the
// device key, that one for the firmware key, and the firmware key enters the agreement. The keys
// derived from it must then reproduce the device's MAC. Facts are written only when all of this
// holds.
SecureCheck SecureSession::VerifyConnect(std::span<const std::uint8_t> block, ConnectFacts& facts) {
  End();
  // a. The parts lie inside the block.
  if (block.size() < data::kModelCertificateOffset) return SecureCheck::kLayout;
  const std::size_t m = ferrowyn::le::Load32(block, offsetof(WINBIO_SECURE_CONNECTION_DATA, ModelCertificateSize));
  const std::size_t a1 = ferrowyn::le::Load32(block, offsetof(WINBIO_SECURE_CONNECTION_DATA, IntermediateCA1Size));
  const std::size_t a2 = ferrowyn::le::Load32(block, offsetof(WINBIO_SECURE_CONNECTION_DATA, IntermediateCA2Size));
  // Each size is limited before the sizes are added up, so the sum stays small (at most 3 * 65536
  // = 196608 plus the fixed parts) and cannot wrap around.
  if (m == 0 || a1 == 0 || a2 == 0 || m > kLargestBlock || a1 > kLargestBlock || a2 > kLargestBlock ||
      data::DataEnd(m, a1, a2) > block.size())
    return SecureCheck::kLayout;
  // The keys, hash and signatures lie behind the model certificate, so their offsets move with m.
  // The pointers refer into the caller's block.
  const std::uint8_t* base = block.data();
  const std::span<const std::uint8_t> certificate = block.subspan(data::kModelCertificateOffset, m);
  const std::uint8_t* devicePublicKey = base + data::DevicePublicKeyOffset(m);
  const std::uint8_t* firmwarePublicKey = base + data::FirmwarePublicKeyOffset(m);
  const std::uint8_t* firmwareHash = base + data::FirmwareHashOffset(m);
  const std::uint8_t* modelSignature = base + data::ModelSignatureOffset(m);
  const std::uint8_t* deviceSignature = base + data::DeviceSignatureOffset(m);

  // b. Model certificate <- CA 1 <- CA 2 <- trust anchor, and a P-256 model leaf.
  Chain chain, anchor;
  std::array<std::uint8_t, 65> modelKey{};
  std::uint32_t flags = 0;
  // The leaf goes in first, then its issuers. The anchor is kept in a list of its own, so a CA
  // certificate sent by the device can link the chain but cannot serve as its root. No host name
  // is given to the verification; IsModelLeaf checks the name instead.
  if (!chain.Add(certificate) || !chain.Add(block.subspan(data::IntermediateCa1Offset(m), a1)) ||
      !chain.Add(block.subspan(data::IntermediateCa2Offset(m, a1), a2)) || !anchor.Add(trustAnchor_) ||
      mbedtls_x509_crt_verify(chain.get(), anchor.get(), nullptr, nullptr, &flags, nullptr, nullptr) != 0 ||
      !IsModelLeaf(chain.get(), modelKey))
    return SecureCheck::kChain;

  // c. The model key signed the device key.
  std::array<std::uint8_t, 2 + 65> signedKey{0xC0, 0x00};
  // Together 2 + 65 = 67 bytes go into the hash, the two prefix bytes first.
  std::memcpy(signedKey.data() + 2, devicePublicKey, 65);
  std::array<std::uint8_t, 32> digest{};
  // The last argument 0 selects SHA-256 rather than SHA-224.
  if (mbedtls_sha256(signedKey.data(), signedKey.size(), digest.data(), 0) != 0 ||
      SdcpVerify(modelKey.data(), modelKey.size(), digest.data(), digest.size(), modelSignature) != SDCP_OK)
    return SecureCheck::kModelSignature;

  // d. The device key signed the firmware claim.
  if (SdcpFirmwareDigest(firmwareHash, 32, firmwarePublicKey, 65, digest.data(), digest.size()) != SDCP_OK ||
      SdcpVerify(devicePublicKey, 65, digest.data(), digest.size(), deviceSignature) != SDCP_OK)
    return SecureCheck::kDeviceSignature;

  // f. The session keys from the host's key pair, the firmware key and both randoms.
  std::array<std::uint8_t, 32> master{};
  SdcpApplicationKeys keys{};
  // The outcome is kept in a flag instead of returning at once, so the master secret and the key
  // structure are wiped on failure as well.
  const bool derived = SdcpDeriveMasterSecret(firmwarePublicKey, 65, hostKeyPair_.data() + SDCP_PUBLIC_KEY_SIZE,
                                              SDCP_PRIVATE_KEY_SIZE, hostRandom_.data(), hostRandom_.size(),
                                              base + data::kDeviceRandomOffset, data::kRandomSize, master.data(),
                                              master.size()) == SDCP_OK &&
                       SdcpDeriveApplicationKeys(master.data(), master.size(), &keys) == SDCP_OK;
  Wipe(master);
  if (derived) {
    // The MAC key takes the first 32 bytes and the AES key the next 32. The MAC functions are
    // given the start of this array, so the order must stay.
    std::memcpy(keys_.data(), keys.MacKey, 32);
    std::memcpy(keys_.data() + 32, keys.AesKey, 32);
  }
  Wipe({reinterpret_cast<std::uint8_t*>(&keys), sizeof keys});
  if (!derived) return SecureCheck::kKeys;

  // g, h. The connect MAC over the claim hash.
  std::array<std::uint8_t, SDCP_CLAIM_SIZE> claim{};
  // The claim is the 32-byte firmware hash followed by the 64-byte device signature.
  std::memcpy(claim.data(), firmwareHash, 32);
  std::memcpy(claim.data() + 32, deviceSignature, 64);
  std::array<std::uint8_t, 32> claimHash{}, mac{};
  if (SdcpHashClaim(certificate.data(), m, devicePublicKey, 65, firmwarePublicKey, 65, claim.data(), modelSignature,
                    claimHash.data(), claimHash.size()) != SDCP_OK ||
      SdcpMacConnect(keys_.data(), claimHash.data(), claimHash.size(), mac.data(), mac.size()) != SDCP_OK ||
      !SameBytes(mac.data(), base + data::kMacOffset, mac.size())) {
    // The keys are already stored at this point, so a MAC that does not match has to clear them
    // again.
    End();
    return SecureCheck::kConnectMac;
  }

  facts = ConnectFacts{static_cast<ULONG>(m), static_cast<ULONG>(a1), static_cast<ULONG>(a2), {},
                       Bytes(certificate.begin(), certificate.end())};
  std::memcpy(facts.firmwareHash.data(), firmwareHash, 32);
  // Kept so that Reconnect can hand out the same facts without a new certificate check.
  facts_ = facts;
  secure_ = true;
  return SecureCheck::kNone;
}

// Proves that the device still holds the keys of the earlier Connect, by a MAC over a new random;
// no new keys are agreed. Without a session no request is sent and result stays S_OK, so the
// returned check must be read.
SecureCheck SecureSession::Reconnect(BiometricUnit& unit, ConnectFacts& facts, HRESULT& result) {
  result = S_OK;
  if (!secure_) return SecureCheck::kNotSecure;
  if (SdcpGenRand(hostRandom_.data(), hostRandom_.size()) != SDCP_OK) {
    result = E_FAIL;
    return SecureCheck::kKeys;
  }
  Bytes parameters(ferrowyn::moc::kReconnectInputSize);
  auto* header = reinterpret_cast<WINBIO_SECURE_CONNECTION_PARAMS*>(parameters.data());
  *header = {static_cast<DWORD>(parameters.size()), 1, 1};
  std::memcpy(parameters.data() + offsetof(ferrowyn::moc::ConnectSecureInput, HostRandom), hostRandom_.data(),
              hostRandom_.size());
  Bytes block;
  result = Send(unit, parameters, block);
  // A failed request or a short block leaves the session standing; only a MAC that does not match
  // ends it.
  if (FAILED(result)) return SecureCheck::kRequest;
  if (block.size() < data::kReconnectSize) return SecureCheck::kLayout;
  std::array<std::uint8_t, 32> mac{};
  if (SdcpMacReconnect(keys_.data(), hostRandom_.data(), hostRandom_.size(), mac.data(), mac.size()) != SDCP_OK ||
      !SameBytes(mac.data(), block.data() + data::kMacOffset, mac.size())) {
    End();
    return SecureCheck::kReconnectMac;
  }
  facts = facts_;
  return SecureCheck::kNone;
}

bool SecureSession::CheckIdentification(std::span<const std::uint8_t, 32> nonce,
                                        std::span<const std::uint8_t, 32> identity,
                                        std::span<const std::uint8_t> value) const {
  // The length is checked first because the compare below reads 32 bytes from value.
  if (!secure_ || value.size() != 32) return false;
  std::array<std::uint8_t, 32> expected{};
  // The MAC covers both the nonce and the identity, so a value made for another nonce or another
  // identity does not match.
  return SdcpMacIdentify(keys_.data(), nonce.data(), nonce.size(), identity.data(), identity.size(), expected.data(),
                         expected.size()) == SDCP_OK &&
         SameBytes(expected.data(), value.data(), expected.size());
}

}  // namespace ferrowyn::service
