// The account SIDs of the bridge's templates.
#include "tests/support/AccountSid.h"

#include <algorithm>

namespace ferrowyn::testing {

std::array<std::uint8_t, 28> AccountSidBytes(std::uint8_t rid) {
  std::array<std::uint8_t, 28> sid{1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0};
  // Bytes 12 to 23 become 0x3C to 0x47, the a, b and c parts that these accounts share.
  for (std::size_t i = 12; i < 24; ++i) sid[i] = static_cast<std::uint8_t>(0x30 + i);
  // The last part is little-endian: rid 7 gives the bytes 07 04 00 00, which is 0x0407.
  sid[24] = rid;
  sid[25] = 0x04;  // a RID of 0x04xx
  return sid;
}

WINBIO_IDENTITY AccountSid(std::uint8_t rid, ULONG size) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_SID;
  identity.Value.AccountSid.Size = size;
  const auto bytes = AccountSidBytes(rid);
  std::copy(bytes.begin(), bytes.end(), identity.Value.AccountSid.Data);
  return identity;
}

}  // namespace ferrowyn::testing
