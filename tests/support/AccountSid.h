// The account SIDs the simulated bridge's templates hold, as the identity field carries
// them: 28 bytes, S-1-5-21-a-b-c-rid.
#pragma once

#include <array>
#include <cstdint>

#include "platform/winbio/WinBioAdapter.h"

namespace ferrowyn::testing {

std::array<std::uint8_t, 28> AccountSidBytes(std::uint8_t rid);
// The SID as an identity; `size` may claim another length than the 28 bytes written.
WINBIO_IDENTITY AccountSid(std::uint8_t rid, ULONG size = 28);

}  // namespace ferrowyn::testing
