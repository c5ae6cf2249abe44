// The plain SHA-256 digests: the firmware digest and the claim hash of a connect claim,
// and the hash of a 32-byte value.
//
// The claim hash takes the claim's pieces in the order in which they stand in the
// device's connect answer: model certificate, device public key, firmware public key,
// firmware hash, model signature, device signature (the claim block holds the firmware
// hash in bytes 0..31 and the device signature in bytes 32..95).
#include <mbedtls/md.h>

#include <array>

#include "sdcp/Sdcp.h"
#include "sdcp/SdcpContexts.h"

namespace {

constexpr std::array<std::uint8_t, 2> kFirmwareDigestPrefix = {0xC0, 0x01};

int HashPieces(std::initializer_list<sdcp::ConstBytes> pieces, uint8_t* output) {
  sdcp::Sha256Context sha;
  int result = sha.Setup(false);
  if (result == 0) result = sha.Starts();
  for (sdcp::ConstBytes piece : pieces) {
    if (result == 0) result = sha.Update(piece);
  }
  if (result == 0) result = sha.Finish(output);
  return result;
}

}  // namespace

extern "C" int32_t SdcpFirmwareDigest(const uint8_t* firmwareHash, size_t firmwareHashLength,
                                      const uint8_t* firmwarePublicKey, size_t firmwarePublicKeyLength, uint8_t* output,
                                      size_t outputLength) {
  if (firmwareHash == nullptr || firmwareHashLength == 0 || firmwarePublicKey == nullptr ||
      firmwarePublicKeyLength < SDCP_PUBLIC_KEY_SIZE || output == nullptr || outputLength < SDCP_DIGEST_SIZE) {
    return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  }
  return HashPieces(
      {kFirmwareDigestPrefix, {firmwareHash, firmwareHashLength}, {firmwarePublicKey, firmwarePublicKeyLength}},
      output);
}

extern "C" int32_t SdcpHashClaim(const uint8_t* modelCertificate, size_t modelCertificateLength,
                                 const uint8_t* devicePublicKey, size_t devicePublicKeyLength,
                                 const uint8_t* firmwarePublicKey, size_t firmwarePublicKeyLength, const uint8_t* claim,
                                 const uint8_t* modelSignature, uint8_t* output, size_t outputLength) {
  if (modelCertificate == nullptr || modelCertificateLength == 0 || devicePublicKey == nullptr ||
      devicePublicKeyLength < SDCP_PUBLIC_KEY_SIZE || firmwarePublicKey == nullptr ||
      firmwarePublicKeyLength < SDCP_PUBLIC_KEY_SIZE || claim == nullptr || modelSignature == nullptr ||
      output == nullptr || outputLength < SDCP_DIGEST_SIZE) {
    return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  }
  return HashPieces({{modelCertificate, modelCertificateLength},
                     {devicePublicKey, SDCP_PUBLIC_KEY_SIZE},
                     {firmwarePublicKey, SDCP_PUBLIC_KEY_SIZE},
                     {claim, SDCP_DIGEST_SIZE},
                     {modelSignature, SDCP_SIGNATURE_SIZE},
                     {claim + SDCP_DIGEST_SIZE, SDCP_SIGNATURE_SIZE}},
                    output);
}

extern "C" int32_t SdcpHash(const uint8_t* input, size_t /*inputLength*/, uint8_t* digest) {
  // The input is always a 32-byte value; its length argument is not consulted.
  if (input == nullptr || digest == nullptr) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  const mbedtls_md_info_t* info = mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
  if (info == nullptr) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  return mbedtls_md(info, input, 32, digest);
}
