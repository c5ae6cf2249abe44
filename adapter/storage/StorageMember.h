// What the storage members share around their work: no exception ever leaves a member
// (the work's allocations can only fail as E_OUTOFMEMORY), and identities are traced as a
// length and a digest, never as their bytes.
#pragma once

#include "adapter/storage/SearchForm.h"
#include "adapter/storage/StorageContext.h"

namespace ferrowyn::storage {

template <class Work>
HRESULT Guarded(Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// The first four bytes of the SHA-256 of `length` bytes, as a u32 for traces: enough to
// tell identities apart in a log without writing them out.
ULONG TraceDigest(const UCHAR* bytes, std::size_t length);

}  // namespace ferrowyn::storage
