// Reading P-256 keys (see SdcpCurve.h).
#include "sdcp/SdcpCurve.h"

#include "sdcp/Sdcp.h"

namespace sdcp {

int ReadPublicKey(EcpGroup& group, EcpPoint& point, const std::uint8_t* key, std::size_t length) {
  // The parser of this mbedTLS also takes compressed points; the protocol only sends
  // uncompressed ones, and refuses every other form as unsupported.
  if (length == 0) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  if (key[0] != 0x04 && key[0] != 0x00) return MBEDTLS_ERR_ECP_FEATURE_UNAVAILABLE;
  int result = mbedtls_ecp_point_read_binary(group.get(), point.get(), key, length);
  if (result == 0) result = mbedtls_ecp_check_pubkey(group.get(), point.get());
  return result;
}

int ReadPrivateKey(EcpGroup& group, Mpi& scalar, const std::uint8_t* key) {
  int result = mbedtls_mpi_read_binary(scalar.get(), key, SDCP_PRIVATE_KEY_SIZE);
  if (result == 0) result = mbedtls_ecp_check_privkey(group.get(), scalar.get());
  return result;
}

}  // namespace sdcp
