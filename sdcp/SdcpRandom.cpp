// Random bytes from a generator seeded for this call alone.
#include <mbedtls/md.h>

#include "sdcp/Sdcp.h"
#include "sdcp/SdcpContexts.h"

extern "C" int32_t SdcpGenRand(uint8_t* output, size_t count) {
  if (output == nullptr || count == 0) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  sdcp::CallRandom random;
  int result = random.Seed("sdcpcli_gen_rand");
  // One request; the generator itself refuses more than 1024 bytes.
  if (result == 0) result = sdcp::CallRandom::Random(random.context(), output, count);
  return result;
}
