// The process heap: HeapAlloc and HeapFree over the C allocator.
//
// A block asked for without HEAP_ZERO_MEMORY is filled with 0xCD, so code that forgets to
// ask for zeroed memory reads visible garbage in tests instead of lucky zeros. A failing
// HeapAlloc returns NULL and, as on Windows, leaves the thread's last error alone: a caller
// cannot learn why from GetLastError. The fault "HeapAlloc" makes it fail (its value is
// not used).
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/base/Faults.h"
#include "platform/win32/Win32.h"

namespace {
char processHeap;  // its address is the heap's handle; it is never in the handle table
std::atomic<std::size_t> liveBlocks{0};
}  // namespace

HANDLE GetProcessHeap() { return &processHeap; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != GetProcessHeap()) return nullptr;
  if (ferrowyn::faults::Fail("HeapAlloc")) return nullptr;
  const std::size_t size = bytes ? bytes : 1;
  void* block = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, size) : std::malloc(size);
  if (!block) return nullptr;
  if (!(flags & HEAP_ZERO_MEMORY)) std::memset(block, 0xCD, size);
  ++liveBlocks;
  return block;
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory) {
  UNREFERENCED_PARAMETER(flags);
  if (heap != GetProcessHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!memory) return TRUE;
  std::free(memory);
  --liveBlocks;
  return TRUE;
}

namespace ferrowyn::win32 {
std::size_t HeapAllocationCount() { return liveBlocks; }
}  // namespace ferrowyn::win32
