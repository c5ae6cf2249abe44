// Device interfaces of a framework device. An interface created before the start is
// published enabled when the device starts; one created later is published disabled until
// the driver enables it. The driver's WdfDeviceSetDeviceInterfaceState calls are recorded.
#include "platform/base/Faults.h"
#include "platform/wdf/FxDevice.h"

namespace {

// Keeps the device's list of interfaces, each identified by its class GUID together with its
// reference text. Creation adds an entry and, on a running device, registers it at once; the state
// call finds that entry, logs the change and passes it on if the interface is published. Both work
// on the list under the device lock, and an id of 0 marks an entry that is not yet published.
std::u16string ReferenceText(PCUNICODE_STRING reference) {
  if (reference == nullptr || reference->Buffer == nullptr) return {};
  // Length counts bytes, not characters: a Length of 8 gives 4 characters.
  return std::u16string(reference->Buffer, reference->Length / sizeof(WCHAR));
}

}  // namespace

using namespace ferrowyn::wdf;

NTSTATUS WdfDeviceCreateDeviceInterface(WDFDEVICE device, const GUID* interfaceClassGuid,
                                        PCUNICODE_STRING referenceString) {
  constexpr const char* kFunction = "WdfDeviceCreateDeviceInterface";
  auto owner = Expect<FxDevice>(device, ObjectType::Device, kFunction);
  if (interfaceClassGuid == nullptr) return STATUS_INVALID_PARAMETER;
  if (auto fault = ferrowyn::faults::Fail(kFunction)) return static_cast<NTSTATUS>(*fault);
  const std::u16string reference = ReferenceText(referenceString);
  std::lock_guard guard(owner->lock);
  // Creating the same pair again succeeds and leaves the existing entry, with its enabled state,
  // as it is.
  for (const auto& entry : owner->interfaces)
    if (entry.guid == *interfaceClassGuid && entry.reference == reference) return STATUS_SUCCESS;
  FxDevice::Interface entry{*interfaceClassGuid, reference, 0, true};
  if (owner->RunningLocked()) {  // started: published now, disabled
    entry.enabled = false;
    entry.id = ferrowyn::io::RegisterInterface(
        entry.guid, ferrowyn::io::InterfacePath(owner->number, entry.guid, reference), owner->Self(), false);
  }
  owner->interfaces.push_back(entry);
  return STATUS_SUCCESS;
}

void WdfDeviceSetDeviceInterfaceState(WDFDEVICE device, const GUID* interfaceClassGuid,
                                      PCUNICODE_STRING referenceString, BOOLEAN isInterfaceEnabled) {
  constexpr const char* kFunction = "WdfDeviceSetDeviceInterfaceState";
  auto owner = Expect<FxDevice>(device, ObjectType::Device, kFunction);
  if (interfaceClassGuid == nullptr) Fatal(kFunction, "null interface class");
  const std::u16string reference = ReferenceText(referenceString);
  const bool enabled = isInterfaceEnabled != FALSE;
  std::lock_guard guard(owner->lock);
  for (auto& entry : owner->interfaces) {
    if (!(entry.guid == *interfaceClassGuid) || entry.reference != reference) continue;
    // Recorded even when the state does not change or the interface is not published.
    owner->interfaceHistory.push_back({entry.guid, enabled});
    entry.enabled = enabled;
    // With an id of 0 there is nothing registered to switch, so only the stored flag changes.
    if (entry.id != 0) ferrowyn::io::SetInterfaceEnabled(entry.id, enabled);
    return;
  }
  Fatal(kFunction, "the device has no such interface (WdfDeviceCreateDeviceInterface first)");
}
