// The labelled HMAC of the protocol's messages and its five message forms.
//
// Every MAC is HMAC-SHA-256 under the 32-byte MacKey over the label with its NUL (the one
// 0x00 separator) followed by the message's parts. The forms only fix the label and which
// bytes of their arguments enter; each tests its own arguments and leaves the key and the
// output to SdcpMac.

// This header of mbedTLS 3.6 lacks the C++ linkage guard its other headers have.
extern "C" {
#include <mbedtls/constant_time.h>
}
#include <mbedtls/md.h>
#include <mbedtls/platform_util.h>

#include <array>

#include "sdcp/Sdcp.h"
#include "sdcp/SdcpContexts.h"

extern "C" int32_t SdcpMac(const uint8_t* key, const char* label, const SdcpMacPart* parts, size_t partCount,
                           uint8_t* output, size_t outputLength) {
  if (key == nullptr || label == nullptr || parts == nullptr || output == nullptr || outputLength < SDCP_DIGEST_SIZE) {
    return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  }
  // A part that claims bytes must have them.
  for (size_t i = 0; i < partCount; ++i) {
    if (parts[i].Data == nullptr && parts[i].Length != 0) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  }

  sdcp::Sha256Context hmac;
  int result = hmac.Setup(true);
  if (result == 0) result = hmac.HmacStarts({key, SDCP_KEY_SIZE});
  if (result == 0) result = hmac.HmacUpdate(sdcp::LabelWithNul(label));
  for (size_t i = 0; result == 0 && i < partCount; ++i) {
    result = hmac.HmacUpdate({parts[i].Data, parts[i].Length});
  }
  if (result == 0) result = hmac.HmacFinish(output);
  return result;
}

extern "C" int32_t SdcpMacConnect(const uint8_t* key, const uint8_t* claimHash, size_t claimHashLength, uint8_t* output,
                                  size_t outputLength) {
  if (claimHash == nullptr || claimHashLength < SDCP_DIGEST_SIZE) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  const SdcpMacPart parts[] = {{claimHash, SDCP_DIGEST_SIZE}};
  return SdcpMac(key, "connect", parts, 1, output, outputLength);
}

extern "C" int32_t SdcpMacReconnect(const uint8_t* key, const uint8_t* value, size_t valueLength, uint8_t* output,
                                    size_t outputLength) {
  if (value == nullptr || valueLength < 32) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  const SdcpMacPart parts[] = {{value, 32}};
  return SdcpMac(key, "reconnect", parts, 1, output, outputLength);
}

extern "C" int32_t SdcpMacSample(const uint8_t* key, const uint8_t* first, size_t firstLength, const uint8_t* second,
                                 size_t secondLength, const uint8_t* third, size_t thirdLength, uint8_t* output,
                                 size_t outputLength) {
  if (first == nullptr || firstLength == 0 || second == nullptr || secondLength < 16 || third == nullptr ||
      thirdLength == 0) {
    return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  }
  const SdcpMacPart parts[] = {{first, firstLength}, {second, 16}, {third, thirdLength}};
  return SdcpMac(key, "sample", parts, 3, output, outputLength);
}

extern "C" int32_t SdcpMacIdentify(const uint8_t* key, const uint8_t* first, size_t firstLength, const uint8_t* second,
                                   size_t secondLength, uint8_t* output, size_t outputLength) {
  if (first == nullptr || firstLength == 0 || second == nullptr || secondLength == 0) {
    return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  }
  const SdcpMacPart parts[] = {{first, firstLength}, {second, secondLength}};
  return SdcpMac(key, "identify", parts, 2, output, outputLength);
}

extern "C" int32_t SdcpCheckEnrollId(const uint8_t* key, const uint8_t* nonce, size_t nonceLength,
                                     const uint8_t* expected, size_t expectedLength) {
  if (nonce == nullptr || nonceLength == 0 || expected == nullptr || expectedLength < SDCP_DIGEST_SIZE) {
    return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  }
  std::array<uint8_t, SDCP_DIGEST_SIZE> enrollId{};
  const SdcpMacPart parts[] = {{nonce, nonceLength}};
  int32_t result = SdcpMac(key, "enroll", parts, 1, enrollId.data(), enrollId.size());
  if (result == 0 && mbedtls_ct_memcmp(enrollId.data(), expected, enrollId.size()) != 0) {
    result = MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  }
  mbedtls_platform_zeroize(enrollId.data(), enrollId.size());
  return result;
}
