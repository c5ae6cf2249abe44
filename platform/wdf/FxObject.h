// Objects of the framework stand-in and the handle table that names them.
//
// Every framework handle the driver holds (driver, device, queue, request, memory, key)
// names an FxObject in one process-wide table, tagged with its type. Handle values are
// counted up and never given out twice, so a handle used after its object went away (a
// request after its completion, a memory object after its deletion) is simply not found.
// Each framework function looks its handles up through Expect, which stops the process with
// a message on standard error when a handle is unknown or of the wrong type: a driver bug
// becomes a test failure at the call that made it, not silent corruption later.
//
// An object carries the contexts its attributes asked for (zeroed, found by the type-info
// pointer or by the type name), its cleanup and destroy callbacks, and its children: an
// object is deleted with its parent, children first.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wdf/Wdf.h"

namespace ferrowyn::wdf {

// Stops the process: the driver misused the framework. `function` names the framework call.
[[noreturn]] void Fatal(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));

enum class ObjectType : std::uint8_t { Driver = 1, Device, Queue, Request, Memory, Key };
const char* TypeName(ObjectType type);

class FxObject : public std::enable_shared_from_this<FxObject> {
 public:
  explicit FxObject(ObjectType type) : type_(type) {}
  FxObject(const FxObject&) = delete;
  FxObject& operator=(const FxObject&) = delete;
  virtual ~FxObject() = default;

  ObjectType Type() const { return type_; }
  WDFOBJECT Handle() const { return handle_; }

  // Takes the context type and the callbacks of the attributes (null: none). Checks Size.
  void ApplyAttributes(const WDF_OBJECT_ATTRIBUTES* attributes, const char* function);
  // The context of that type, or null when the object has none.
  void* Context(PCWDF_OBJECT_CONTEXT_TYPE_INFO typeInfo);
  // The object named as parent in the attributes, if any.
  WDFOBJECT RequestedParent() const { return requestedParent_; }

 private:
  friend WDFOBJECT InsertObject(const std::shared_ptr<FxObject>& object, FxObject* parent);
  friend void DeleteObject(const std::shared_ptr<FxObject>& object);

  struct ContextBlock {
    PCWDF_OBJECT_CONTEXT_TYPE_INFO typeInfo;
    std::string name;
    std::unique_ptr<std::max_align_t[]> storage;
  };

  const ObjectType type_;
  WDFOBJECT handle_ = nullptr;
  std::vector<ContextBlock> contexts_;
  PFN_WDF_OBJECT_CONTEXT_CLEANUP cleanup_ = nullptr;
  PFN_WDF_OBJECT_CONTEXT_DESTROY destroy_ = nullptr;
  WDFOBJECT requestedParent_ = nullptr;
  // Guarded by the table lock.
  std::weak_ptr<FxObject> parent_;
  std::vector<std::weak_ptr<FxObject>> children_;
  bool deleted_ = false;
};

// Gives the object a handle, as a child of `parent` (may be null). Returns the handle.
WDFOBJECT InsertObject(const std::shared_ptr<FxObject>& object, FxObject* parent);
// Deletes the object and its children (children first): runs each one's cleanup and destroy
// callbacks while its handle still works, then forgets the handle. Deleting twice does nothing.
void DeleteObject(const std::shared_ptr<FxObject>& object);
// Forgets a handle without callbacks or children (requests, which end at completion).
void ForgetHandle(WDFOBJECT handle);
// "completed" or "deleted" for a handle that ended lately, else null.
const char* HowEnded(const void* handle);
// The object of a handle, or null when it is not live.
std::shared_ptr<FxObject> FindObject(const void* handle);
// Number of live objects of a type.
std::size_t LiveObjects(ObjectType type);

// The object of a handle of the expected type; stops the process when there is none.
template <class T>
std::shared_ptr<T> Expect(const void* handle, ObjectType type, const char* function) {
  std::shared_ptr<FxObject> object = FindObject(handle);
  if (!object) {
    if (handle == nullptr) Fatal(function, "null %s handle", TypeName(type));
    if (const char* how = HowEnded(handle)) Fatal(function, "%s %p was already %s", TypeName(type), handle, how);
    Fatal(function, "%p is not a live %s (never a handle, or long gone)", handle, TypeName(type));
  }
  if (object->Type() != type)
    Fatal(function, "%p is a %s, not a %s", handle, TypeName(object->Type()), TypeName(type));
  return std::static_pointer_cast<T>(object);
}

}  // namespace ferrowyn::wdf
