// The result set and owner helpers of the storage context, and the trace digest.
#include "adapter/storage/StorageContext.h"

#include <mbedtls/sha256.h>

#include <cstring>

#include "adapter/storage/StorageMember.h"

namespace ferrowyn::storage {

void EmptyResults(StorageContext& c) { c.ResultCount = 0; }

void AppendResult(StorageContext& c, ULONG recordIndex) {
  if (c.ResultCount < c.SlotCount) c.Results[c.ResultCount++] = recordIndex;
}

void ForgetOwner(StorageContext& c) {
  std::memset(c.OwnerSid, 0, std::min<std::size_t>(c.OwnerSidLength, sizeof c.OwnerSid));
}

ULONG TraceDigest(const UCHAR* bytes, std::size_t length) {
  UCHAR digest[32] = {};
  if (mbedtls_sha256(bytes, length, digest, 0) != 0) return 0;
  return (ULONG{digest[0]} << 24) | (ULONG{digest[1]} << 16) | (ULONG{digest[2]} << 8) | ULONG{digest[3]};
}

}  // namespace ferrowyn::storage
