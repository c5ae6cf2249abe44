// The counter-mode KDF engine (see CounterKdf.h).
#include "sdcp/CounterKdf.h"

#include <mbedtls/platform_util.h>

#include <algorithm>
#include <array>

namespace sdcp {

// Computes the output in 32-byte HMAC blocks on one context that is keyed once. The first nonzero
// result skips the remaining steps and ends the loop, yet the scratch block is still wiped.
int CounterModeKdf(ConstBytes key, std::initializer_list<ConstBytes> fixedInput, Bytes output) {
  Sha256Context hmac;
  int result = hmac.Setup(true);
  if (result == 0) result = hmac.HmacStarts(key);
  std::array<std::uint8_t, 32> block{};
  std::uint32_t counter = 1;
  for (std::size_t offset = 0; result == 0 && offset < output.size(); offset += block.size(), ++counter) {
    std::array<std::uint8_t, 4> counterBytes{};
    PutBe32(counterBytes.data(), counter);
    result = hmac.HmacUpdate(counterBytes);
    for (ConstBytes piece : fixedInput) {
      if (result == 0) result = hmac.HmacUpdate(piece);
    }
    if (result == 0) result = hmac.HmacFinish(block.data());
    if (result == 0) {
      // For 40 bytes of output, the second block starts at offset 32 and only 8 of its bytes are
      // copied.
      const std::size_t take = std::min(block.size(), output.size() - offset);
      std::copy_n(block.begin(), take, output.begin() + static_cast<std::ptrdiff_t>(offset));
      // Readies the context for the next counter value under the same key.
      result = hmac.HmacReset();
    }
  }
  // The blocks are key material.
  mbedtls_platform_zeroize(block.data(), block.size());
  return result;
}

}  // namespace sdcp
