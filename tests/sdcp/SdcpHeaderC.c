/* The public header compiled as C: its types, sizes and result codes, and one call. */
#include "sdcp/Sdcp.h"

_Static_assert(sizeof(SdcpApplicationKeys) == 64, "two 32-byte keys");
_Static_assert(SDCP_KEY_PAIR_SIZE == SDCP_PUBLIC_KEY_SIZE + SDCP_PRIVATE_KEY_SIZE, "key pair block");

int SdcpHeaderCompilesAsC(void);

int SdcpHeaderCompilesAsC(void) {
  SdcpApplicationKeys keys = {{0}, {0}};
  uint32_t counter = 0;
  uint8_t iv[SDCP_IV_SIZE];
  if (SdcpDeriveIv(keys.MacKey, &counter, iv, sizeof iv) != SDCP_OK) return 0;
  return SdcpMac(keys.MacKey, "l", NULL, 0, iv, sizeof iv) == SDCP_ERR_MD_BAD_INPUT_DATA;
}
