// The result codes and records of Sdcp.h checked against the library they come from.
//
// Sdcp.h is plain C and does not include mbedTLS, so it spells the codes out; these
// assertions keep each spelled-out value equal to the mbedTLS code of the same name.
#include <mbedtls/bignum.h>
#include <mbedtls/cipher.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/md.h>

#include <cstddef>

#include "sdcp/Sdcp.h"

static_assert(SDCP_ERR_MPI_BAD_INPUT_DATA == MBEDTLS_ERR_MPI_BAD_INPUT_DATA);
static_assert(SDCP_ERR_MPI_ALLOC_FAILED == MBEDTLS_ERR_MPI_ALLOC_FAILED);
static_assert(SDCP_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED == MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED);
static_assert(SDCP_ERR_CTR_DRBG_REQUEST_TOO_BIG == MBEDTLS_ERR_CTR_DRBG_REQUEST_TOO_BIG);
static_assert(SDCP_ERR_ECP_INVALID_KEY == MBEDTLS_ERR_ECP_INVALID_KEY);
static_assert(SDCP_ERR_ECP_RANDOM_FAILED == MBEDTLS_ERR_ECP_RANDOM_FAILED);
static_assert(SDCP_ERR_ECP_VERIFY_FAILED == MBEDTLS_ERR_ECP_VERIFY_FAILED);
static_assert(SDCP_ERR_ECP_FEATURE_UNAVAILABLE == MBEDTLS_ERR_ECP_FEATURE_UNAVAILABLE);
static_assert(SDCP_ERR_ECP_BUFFER_TOO_SMALL == MBEDTLS_ERR_ECP_BUFFER_TOO_SMALL);
static_assert(SDCP_ERR_ECP_BAD_INPUT_DATA == MBEDTLS_ERR_ECP_BAD_INPUT_DATA);
static_assert(SDCP_ERR_MD_BAD_INPUT_DATA == MBEDTLS_ERR_MD_BAD_INPUT_DATA);
static_assert(SDCP_ERR_MD_ALLOC_FAILED == MBEDTLS_ERR_MD_ALLOC_FAILED);
static_assert(SDCP_ERR_CIPHER_FEATURE_UNAVAILABLE == MBEDTLS_ERR_CIPHER_FEATURE_UNAVAILABLE);
static_assert(SDCP_ERR_CIPHER_BAD_INPUT_DATA == MBEDTLS_ERR_CIPHER_BAD_INPUT_DATA);
static_assert(SDCP_ERR_CIPHER_ALLOC_FAILED == MBEDTLS_ERR_CIPHER_ALLOC_FAILED);
static_assert(SDCP_ERR_CIPHER_INVALID_PADDING == MBEDTLS_ERR_CIPHER_INVALID_PADDING);
static_assert(SDCP_ERR_CIPHER_FULL_BLOCK_EXPECTED == MBEDTLS_ERR_CIPHER_FULL_BLOCK_EXPECTED);

static_assert(sizeof(SdcpApplicationKeys) == 64);
static_assert(offsetof(SdcpApplicationKeys, MacKey) == 0 && offsetof(SdcpApplicationKeys, AesKey) == 32);
static_assert(offsetof(SdcpMacPart, Data) == 0 && offsetof(SdcpMacPart, Length) == 8 && sizeof(SdcpMacPart) == 16);
