// The device's hardware key (values from DeviceConfig.hardwareKey), its hardware-ID
// property as a REG_MULTI_SZ, and the PnP capabilities the driver sets.
#include <cstring>

#include "platform/base/Faults.h"
#include "platform/wdf/FxDevice.h"

namespace ferrowyn::wdf {
namespace {

// Answers registry and property queries from the device's configuration. Opening a key copies the
// configured values into an FxKey, queries search that copy, and closing the key deletes the
// object so that its handle is no longer found. The hardware-ID property is instead built afresh
// from the configuration at each call. Both kinds of query report the size needed before they
// check the buffer, so a caller can ask with length 0, allocate, and ask again.
class FxKey final : public FxObject {
 public:
  explicit FxKey(std::map<std::u16string, RegistryValue> keyValues)
      : FxObject(ObjectType::Key), values(std::move(keyValues)) {}
  const std::map<std::u16string, RegistryValue> values;
};

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Value names are compared without regard to ASCII case, as the registry does.
bool SameName(std::u16string_view a, std::u16string_view b) {
  // Equal lengths also keep b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace
}  // namespace ferrowyn::wdf

using namespace ferrowyn::wdf;

NTSTATUS WdfDeviceOpenRegistryKey(WDFDEVICE device, ULONG deviceInstanceKeyType, ACCESS_MASK desiredAccess,
                                  PWDF_OBJECT_ATTRIBUTES keyAttributes, WDFKEY* key) {
  constexpr const char* kFunction = "WdfDeviceOpenRegistryKey";
  UNREFERENCED_PARAMETER(desiredAccess);
  auto owner = Expect<FxDevice>(device, ObjectType::Device, kFunction);
  if (key == nullptr) return STATUS_INVALID_PARAMETER;
  *key = nullptr;
  if (auto fault = ferrowyn::faults::Fail(kFunction)) return static_cast<NTSTATUS>(*fault);
  std::map<std::u16string, RegistryValue> values;
  // The driver key opens successfully but holds no values, so a lookup in it ends in
  // STATUS_OBJECT_NAME_NOT_FOUND.
  if (deviceInstanceKeyType == PLUGPLAY_REGKEY_DEVICE) values = owner->config.hardwareKey;
  else if (deviceInstanceKeyType != PLUGPLAY_REGKEY_DRIVER) return STATUS_INVALID_PARAMETER;
  auto object = std::make_shared<FxKey>(std::move(values));
  object->ApplyAttributes(keyAttributes, kFunction);
  // The device is the parent unless the attributes name another live object; a key left open is
  // deleted along with its parent. This shared_ptr keeps the parent alive while InsertObject works
  // on the raw pointer.
  std::shared_ptr<FxObject> parent = owner;
  if (object->RequestedParent() != nullptr) {
    parent = FindObject(object->RequestedParent());
    if (!parent) Fatal(kFunction, "the parent object is not live");
  }
  InsertObject(object, parent.get());
  *key = static_cast<WDFKEY>(object->Handle());
  return STATUS_SUCCESS;
}

NTSTATUS WdfRegistryQueryValue(WDFKEY key, PCUNICODE_STRING valueName, ULONG valueLength, PVOID value,
                               PULONG valueLengthQueried, PULONG valueType) {
  constexpr const char* kFunction = "WdfRegistryQueryValue";
  auto object = Expect<FxKey>(key, ObjectType::Key, kFunction);
  if (valueLengthQueried != nullptr) *valueLengthQueried = 0;
  if (valueName == nullptr || (valueName->Length > 0 && valueName->Buffer == nullptr)) return STATUS_INVALID_PARAMETER;
  if (auto fault = ferrowyn::faults::Fail(kFunction)) return static_cast<NTSTATUS>(*fault);
  // Length counts bytes and no terminator is needed: a Length of 10 gives a name of 5 characters.
  const std::u16string_view name(valueName->Buffer, valueName->Length / sizeof(WCHAR));
  // The map orders names by exact case, so its own find would miss a name in other case; hence the
  // scan. Of names that differ only in case, the first in map order wins.
  for (const auto& [entryName, entry] : object->values) {
    if (!SameName(entryName, name)) continue;
    const auto size = static_cast<ULONG>(entry.data.size());
    if (valueLengthQueried != nullptr) *valueLengthQueried = size;
    if (valueType != nullptr) *valueType = entry.type;
    // Size and type are already stored here. A 4-byte value queried with valueLength 2 reports 4
    // and copies nothing.
    if (valueLength < size) return STATUS_BUFFER_TOO_SMALL;
    // An empty value succeeds even with a null buffer.
    if (size > 0 && value == nullptr) return STATUS_INVALID_PARAMETER;
    if (size > 0) std::memcpy(value, entry.data.data(), size);
    return STATUS_SUCCESS;
  }
  return STATUS_OBJECT_NAME_NOT_FOUND;
}

void WdfRegistryClose(WDFKEY key) { DeleteObject(Expect<FxKey>(key, ObjectType::Key, "WdfRegistryClose")); }

NTSTATUS WdfDeviceQueryProperty(WDFDEVICE device, DEVICE_REGISTRY_PROPERTY deviceProperty, ULONG bufferLength,
                                PVOID propertyBuffer, PULONG resultLength) {
  constexpr const char* kFunction = "WdfDeviceQueryProperty";
  auto owner = Expect<FxDevice>(device, ObjectType::Device, kFunction);
  if (resultLength == nullptr) return STATUS_INVALID_PARAMETER;
  *resultLength = 0;
  if (auto fault = ferrowyn::faults::Fail(kFunction)) return static_cast<NTSTATUS>(*fault);
  if (deviceProperty != DevicePropertyHardwareID) return STATUS_INVALID_PARAMETER;
  // Without this check an empty list would come back as a lone terminator.
  if (owner->config.hardwareIds.empty()) return STATUS_OBJECT_NAME_NOT_FOUND;
  std::u16string multi;  // each text with its terminator, then the list's terminator
  for (const auto& id : owner->config.hardwareIds) {
    multi += id;
    multi += u'\0';
  }
  // The ids "AB" and "C" take 3 + 2 characters with their terminators, and this one makes 6, or 12
  // bytes.
  multi += u'\0';
  const auto bytes = static_cast<ULONG>(multi.size() * sizeof(WCHAR));
  *resultLength = bytes;
  if (bufferLength < bytes) return STATUS_BUFFER_TOO_SMALL;
  if (propertyBuffer == nullptr) return STATUS_INVALID_PARAMETER;
  std::memcpy(propertyBuffer, multi.data(), bytes);
  return STATUS_SUCCESS;
}

void WdfDeviceSetPnpCapabilities(WDFDEVICE device, PWDF_DEVICE_PNP_CAPABILITIES pnpCapabilities) {
  constexpr const char* kFunction = "WdfDeviceSetPnpCapabilities";
  auto owner = Expect<FxDevice>(device, ObjectType::Device, kFunction);
  if (pnpCapabilities == nullptr || pnpCapabilities->Size != sizeof(WDF_DEVICE_PNP_CAPABILITIES))
    Fatal(kFunction, "missing capabilities or Size not %zu", sizeof(WDF_DEVICE_PNP_CAPABILITIES));
  std::lock_guard guard(owner->lock);
  owner->pnpCapabilities = *pnpCapabilities;
}
