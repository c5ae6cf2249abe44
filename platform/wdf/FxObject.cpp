// The framework's handle table, object contexts, deletion with children, and the misuse
// stop. The table is created on first use and never destroyed, so objects deleted from
// static destructors at process exit still find it.
#include "platform/wdf/FxObject.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/base/Misuse.h"

namespace ferrowyn::wdf {
namespace {

// The shared pointers in objects keep framework objects alive; the links between parent and child
// are weak and own nothing.
struct HandleTable {
  std::mutex lock;
  std::uintptr_t next = 1;
  std::unordered_map<std::uintptr_t, std::shared_ptr<FxObject>> objects;
  // The handles that ended last, so a late use can be told apart from garbage.
  std::deque<std::uintptr_t> endedOrder;
  std::unordered_map<std::uintptr_t, const char*> ended;
};

constexpr std::size_t kEndedRemembered = 4096;

// With the table lock held.
void NoteEnded(HandleTable& table, std::uintptr_t value, const char* how) {
  // Serials only count up, so a value enters both containers once and they stay in step. The
  // 4097th ended handle pushes out the oldest, for which HowEnded then returns null.
  table.ended[value] = how;
  table.endedOrder.push_back(value);
  if (table.endedOrder.size() > kEndedRemembered) {
    table.ended.erase(table.endedOrder.front());
    table.endedOrder.pop_front();
  }
}

HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

// Handle values: a recognisable high prefix, a counter, the type in the low bits.
WDFOBJECT MakeHandle(std::uintptr_t serial, ObjectType type) {
  // Serial 3, for example, shifts to 0x30 and gives 0x0000F00000000030 with the type ORed in. The
  // type has four bits, so ObjectType values must stay below 16.
  return reinterpret_cast<WDFOBJECT>(0x0000F00000000000ull | (serial << 4) | static_cast<std::uintptr_t>(type));
}

}  // namespace

// Callers depend on this not returning: WdfObjectDelete, for one, uses the object straight after
// its null check.
void Fatal(const char* function, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  StopForMisuse("wdf", function, format, arguments);
}

const char* TypeName(ObjectType type) {
  switch (type) {
    case ObjectType::Driver: return "WDFDRIVER";
    case ObjectType::Device: return "WDFDEVICE";
    case ObjectType::Queue: return "WDFQUEUE";
    case ObjectType::Request: return "WDFREQUEST";
    case ObjectType::Memory: return "WDFMEMORY";
    case ObjectType::Key: return "WDFKEY";
  }
  return "object";
}

// Null attributes change nothing. The parent is just recorded here; linking happens in
// InsertObject, with the parent the creating function passes.
void FxObject::ApplyAttributes(const WDF_OBJECT_ATTRIBUTES* attributes, const char* function) {
  if (attributes == nullptr) return;
  if (attributes->Size != sizeof(WDF_OBJECT_ATTRIBUTES))
    Fatal(function, "WDF_OBJECT_ATTRIBUTES.Size is %u, not %zu (use WDF_OBJECT_ATTRIBUTES_INIT)", attributes->Size,
          sizeof(WDF_OBJECT_ATTRIBUTES));
  cleanup_ = attributes->EvtCleanupCallback;
  destroy_ = attributes->EvtDestroyCallback;
  requestedParent_ = attributes->ParentObject;
  if (const auto* info = attributes->ContextTypeInfo) {
    if (info->Size != sizeof(WDF_OBJECT_CONTEXT_TYPE_INFO) || info->ContextName == nullptr)
      Fatal(function, "context type info is not one of WDF_DECLARE_CONTEXT_TYPE_WITH_NAME");
    // The override can enlarge the context but not shrink it below the declared size.
    const std::size_t size = std::max(info->ContextSize, attributes->ContextSizeOverride);
    // Rounds up to whole blocks, at least one, so the storage is aligned for any ordinary type.
    // With a 32-byte max_align_t, 40 bytes give (40 + 31) / 32 = 2 blocks and 0 bytes give 1.
    const std::size_t blocks = (std::max<std::size_t>(size, 1) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    contexts_.push_back({info, info->ContextName, std::make_unique<std::max_align_t[]>(blocks)});  // zeroed
  }
}

// Returns null when the object has no context of this type. The pointer is borrowed from the
// object and must not be freed or used after it.
void* FxObject::Context(PCWDF_OBJECT_CONTEXT_TYPE_INFO typeInfo) {
  if (typeInfo == nullptr) return nullptr;
  for (ContextBlock& block : contexts_) {
    // The same type declared in two libraries has two type-info objects but one name.
    if (block.typeInfo == typeInfo || (typeInfo->ContextName && block.name == typeInfo->ContextName))
      return block.storage.get();
  }
  return nullptr;
}

// Gives the object its handle and the table a share in it, which keeps it alive once the creator's
// pointer is gone. A parent must itself be held by a shared_ptr, or the link back to it stays
// empty.
WDFOBJECT InsertObject(const std::shared_ptr<FxObject>& object, FxObject* parent) {
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  object->handle_ = MakeHandle(table.next++, object->Type());
  table.objects.emplace(reinterpret_cast<std::uintptr_t>(object->handle_), object);
  if (parent != nullptr) {
    object->parent_ = parent->weak_from_this();
    parent->children_.push_back(object);
  }
  return object->handle_;
}

// Deletes a whole tree: the children, then the object's own callbacks, and the handle last.
void DeleteObject(const std::shared_ptr<FxObject>& object) {
  HandleTable& table = Table();
  std::vector<std::shared_ptr<FxObject>> children;
  {
    std::lock_guard guard(table.lock);
    // Tested and set under the lock, so of two concurrent calls one runs the callbacks. The other
    // returns at once, perhaps before they have finished.
    if (object->deleted_) return;
    object->deleted_ = true;
    // Strong references are gathered here and the deletion waits until the lock is released,
    // because the recursive call takes the same non-recursive mutex.
    for (auto& weak : object->children_)
      if (auto child = weak.lock()) children.push_back(std::move(child));
    object->children_.clear();
  }
  // Newest first: children inserted as A, B, C are deleted as C, B, A.
  for (auto it = children.rbegin(); it != children.rend(); ++it) DeleteObject(*it);
  // Callbacks run with the handle still valid, as the driver may read its context there.
  if (object->cleanup_) object->cleanup_(object->handle_);
  if (object->destroy_) object->destroy_(object->handle_);
  std::shared_ptr<FxObject> keep;  // released outside the lock
  std::lock_guard guard(table.lock);
  if (auto parent = object->parent_.lock()) {
    auto& siblings = parent->children_;
    // Also sweeps out links to siblings that no longer exist.
    std::erase_if(siblings, [&](const std::weak_ptr<FxObject>& w) { return w.expired() || w.lock() == object; });
  }
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(object->handle_));
  // ForgetHandle may already have removed the entry; the ending it noted then stands.
  if (it != table.objects.end()) {
    keep = std::move(it->second);
    table.objects.erase(it);
    NoteEnded(table, reinterpret_cast<std::uintptr_t>(object->handle_), "deleted");
  }
}

// Ends a handle without running callbacks or touching children, unlike DeleteObject. A handle that
// is not in the table is ignored.
void ForgetHandle(WDFOBJECT handle) {
  HandleTable& table = Table();
  // Declared before the guard, so if this is the last reference the object's destructor runs after
  // the table lock is released.
  std::shared_ptr<FxObject> keep;
  std::lock_guard guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == table.objects.end()) return;
  keep = std::move(it->second);
  table.objects.erase(it);
  NoteEnded(table, reinterpret_cast<std::uintptr_t>(handle), "completed");
}

// Null means the handle is still live, was never issued, or ended too long ago to be remembered.
const char* HowEnded(const void* handle) {
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.ended.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.ended.end() ? nullptr : it->second;
}

// The returned share keeps the object alive even if another thread ends the handle meanwhile.
std::shared_ptr<FxObject> FindObject(const void* handle) {
  if (handle == nullptr) return nullptr;
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

// An object whose deletion callbacks are still running is counted, since its entry is removed
// after them.
std::size_t LiveObjects(ObjectType type) {
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  std::size_t count = 0;
  for (const auto& [value, object] : table.objects)
    if (object->Type() == type) ++count;
  return count;
}

}  // namespace ferrowyn::wdf

PVOID WdfObjectGetTypedContextWorker(WDFOBJECT handle, PCWDF_OBJECT_CONTEXT_TYPE_INFO typeInfo) {
  using namespace ferrowyn::wdf;
  std::shared_ptr<FxObject> object = FindObject(handle);
  if (!object) Fatal("WdfObjectGetTypedContextWorker", "%p is not a live framework object", handle);
  // The local reference ends on return, so the driver may use the context only while the handle is
  // live.
  return object->Context(typeInfo);
}

void WdfObjectDelete(WDFOBJECT handle) {
  using namespace ferrowyn::wdf;
  std::shared_ptr<FxObject> object = FindObject(handle);
  if (!object) Fatal("WdfObjectDelete", "%p is not a live framework object", handle);
  if (object->Type() != ObjectType::Memory && object->Type() != ObjectType::Key)
    Fatal("WdfObjectDelete", "a %s is deleted by the framework, not by the driver", TypeName(object->Type()));
  DeleteObject(object);
}
