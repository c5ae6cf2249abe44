// The process-wide handle table and CloseHandle.
//
// Handle values are multiples of four counted up from 0x100 and never given out twice, so
// a handle used after it was closed is an unknown handle, not somebody else's object.
// Null and INVALID_HANDLE_VALUE are never in the table. The table is created on first use
// and never destroyed, so a library that closes handles from its static destructors at
// process exit still finds it.
#include "platform/win32/Handles.h"

#include <unordered_map>

#include "platform/win32/Win32.h"

namespace ferrowyn::win32 {
namespace {

struct HandleTable {
  std::mutex lock;
  std::uintptr_t next = 0x100;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  const std::uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> ReferenceHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

std::size_t OpenHandleCount() {
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  return table.objects.size();
}

}  // namespace ferrowyn::win32

BOOL CloseHandle(HANDLE handle) {
  using namespace ferrowyn::win32;
  std::shared_ptr<KernelObject> object;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    HandleTable& table = Table();
    std::lock_guard guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it != table.objects.end()) {
      object = std::move(it->second);
      table.objects.erase(it);
    }
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Outside the table lock: OnClose may close further handles.
  object->OnClose();
  return TRUE;
}
