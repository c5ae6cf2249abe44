// The firmware part of a connect claim.
//
// A fresh firmware key pair, the SHA-256 of the firmware image (claim bytes 0..31), and
// the device's signature (claim bytes 32..95) over the firmware digest of that hash and
// the new public key. The device key is tested by the signing step, so a missing device
// key is reported only after the key pair and the hash were written.
#include <mbedtls/md.h>

#include <array>

#include "sdcp/Sdcp.h"
#include "sdcp/SdcpContexts.h"

extern "C" int32_t SdcpMakeFirmwareClaim(const uint8_t* devicePrivateKey, size_t deviceKeyLength,
                                         const uint8_t* firmwareImage, size_t imageLength, uint8_t* firmwareKeyPair,
                                         uint8_t* claim) {
  if (firmwareImage == nullptr || imageLength == 0 || claim == nullptr) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;

  int32_t result = SdcpKeyGen(firmwareKeyPair);
  if (result != 0) return result;

  static constexpr std::array<std::uint8_t, 2> kFirmwareDigestPrefix = {0xC0, 0x01};
  std::array<std::uint8_t, SDCP_DIGEST_SIZE> digest{};
  sdcp::Sha256Context sha;
  result = sha.Setup(false);
  if (result == 0) result = sha.Starts();
  if (result == 0) result = sha.Update({firmwareImage, imageLength});
  if (result == 0) result = sha.Finish(claim);
  // The same bytes as SdcpFirmwareDigest(claim[0..31], public key).
  if (result == 0) result = sha.Starts();
  if (result == 0) result = sha.Update(kFirmwareDigestPrefix);
  if (result == 0) result = sha.Update({claim, SDCP_DIGEST_SIZE});
  if (result == 0) result = sha.Update({firmwareKeyPair, SDCP_PUBLIC_KEY_SIZE});
  if (result == 0) result = sha.Finish(digest.data());
  if (result == 0) {
    result = SdcpSign(devicePrivateKey, deviceKeyLength, digest.data(), digest.size(), claim + SDCP_DIGEST_SIZE);
  }
  return result;
}
