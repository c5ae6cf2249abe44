// Framework memory objects: a zeroed buffer of the asked size, deleted with WdfObjectDelete
// or with the parent named in its attributes. Without a parent it lives until deleted, so
// a forgotten object shows in LiveMemoryObjects.
#include <new>

#include "platform/base/Faults.h"
#include "platform/wdf/FxDevice.h"

namespace ferrowyn::wdf {
namespace {

class FxMemory final : public FxObject {
 public:
  explicit FxMemory(std::size_t bytes)
      : FxObject(ObjectType::Memory), size(bytes), buffer(std::make_unique<std::uint8_t[]>(bytes)) {}
  const std::size_t size;
  const std::unique_ptr<std::uint8_t[]> buffer;
};

}  // namespace
}  // namespace ferrowyn::wdf

using namespace ferrowyn::wdf;

NTSTATUS WdfMemoryCreate(PWDF_OBJECT_ATTRIBUTES attributes, POOL_TYPE poolType, ULONG poolTag, std::size_t bufferSize,
                         WDFMEMORY* memory, PVOID* buffer) {
  constexpr const char* kFunction = "WdfMemoryCreate";
  UNREFERENCED_PARAMETER(poolType);
  UNREFERENCED_PARAMETER(poolTag);
  if (memory == nullptr) Fatal(kFunction, "null memory out-pointer");
  *memory = nullptr;
  if (buffer != nullptr) *buffer = nullptr;
  if (bufferSize == 0) return STATUS_INVALID_PARAMETER;
  if (auto fault = ferrowyn::faults::Fail(kFunction)) return static_cast<NTSTATUS>(*fault);
  std::shared_ptr<FxMemory> object;
  try {
    object = std::make_shared<FxMemory>(bufferSize);
  } catch (const std::bad_alloc&) {  // no exception crosses into the driver
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  object->ApplyAttributes(attributes, kFunction);
  std::shared_ptr<FxObject> parent;
  if (object->RequestedParent() != nullptr) {
    parent = FindObject(object->RequestedParent());
    if (!parent) Fatal(kFunction, "the parent object is not live");
  }
  InsertObject(object, parent.get());
  *memory = static_cast<WDFMEMORY>(object->Handle());
  if (buffer != nullptr) *buffer = object->buffer.get();
  return STATUS_SUCCESS;
}

// Fault "WdfMemoryGetBuffer": the size reported becomes the fault's value (the buffer is unchanged).
PVOID WdfMemoryGetBuffer(WDFMEMORY memory, std::size_t* bufferSize) {
  auto object = Expect<FxMemory>(memory, ObjectType::Memory, "WdfMemoryGetBuffer");
  if (bufferSize != nullptr) {
    *bufferSize = object->size;
    if (auto fault = ferrowyn::faults::Fail("WdfMemoryGetBuffer")) *bufferSize = static_cast<std::size_t>(*fault);
  }
  return object->buffer.get();
}
