// Reading P-256 keys from their byte forms, shared by verification and agreement.
#pragma once

#include "sdcp/SdcpContexts.h"

namespace sdcp {

// Parses a SEC 1 uncompressed point of exactly `length` bytes and checks that it is on
// the curve. A first byte that is neither 0x04 nor 0x00 (the point at infinity) is a form
// this protocol does not take: MBEDTLS_ERR_ECP_FEATURE_UNAVAILABLE. A first byte of 0x00,
// or 0x04 with a length other than 65: MBEDTLS_ERR_ECP_BAD_INPUT_DATA. Off the curve or a
// coordinate not below p: MBEDTLS_ERR_ECP_INVALID_KEY.
int ReadPublicKey(EcpGroup& group, EcpPoint& point, const std::uint8_t* key, std::size_t length);

// Reads the 32-byte big-endian scalar and checks 1 <= d <= n - 1
// (MBEDTLS_ERR_ECP_INVALID_KEY otherwise).
int ReadPrivateKey(EcpGroup& group, Mpi& scalar, const std::uint8_t* key);

}  // namespace sdcp
