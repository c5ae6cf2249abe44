// Power-setting registrations and the delivery of a setting's new value to them.
//
// Registrations live in a table under their handle value (counted, never given out twice,
// never a kernel handle). A delivery takes the handles registered for the setting when it
// starts and looks each one up again just before its callback, so a callback that
// unregisters another registration keeps it from running; other threads that unregister
// wait for the delivery to end instead.
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/Faults.h"
#include "platform/win32/SystemInternals.h"

namespace {

struct Registration {
  GUID setting;
  DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS subscription;
};

struct Registry {
  std::mutex lock;
  std::map<std::uintptr_t, Registration> registrations;
  std::uintptr_t nextHandle = 0x50000;
  ferrowyn::win32::detail::CallbackDelivery delivery;
};

Registry& Registrations() {
  static Registry* registry = new Registry;
  return *registry;
}

std::uintptr_t HandleValue(HPOWERNOTIFY handle) { return reinterpret_cast<std::uintptr_t>(handle); }

// Runs the callback of every registration for the setting; the number that ran.
std::size_t Deliver(const GUID& settingGuid, PVOID setting) {
  Registry& registry = Registrations();
  std::vector<std::uintptr_t> handles;
  {
    std::lock_guard guard(registry.lock);
    for (const auto& [handle, registration] : registry.registrations)
      if (registration.setting == settingGuid) handles.push_back(handle);
  }
  std::size_t ran = 0;
  registry.delivery.Deliver([&] {
    for (std::uintptr_t handle : handles) {
      DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS subscription;
      {
        std::lock_guard guard(registry.lock);
        auto found = registry.registrations.find(handle);
        if (found == registry.registrations.end()) continue;
        subscription = found->second.subscription;
      }
      subscription.Callback(subscription.Context, PBT_POWERSETTINGCHANGE, setting);
      ++ran;
    }
  });
  return ran;
}

}  // namespace

DWORD PowerSettingRegisterNotification(LPCGUID settingGuid, DWORD flags, HANDLE recipient,
                                       PHPOWERNOTIFY registrationHandle) {
  if (registrationHandle) *registrationHandle = nullptr;
  if (auto fault = ferrowyn::faults::Fail("PowerSettingRegisterNotification")) return static_cast<DWORD>(*fault);
  const auto* subscription = static_cast<const DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS*>(recipient);
  if (!settingGuid || !registrationHandle || flags != DEVICE_NOTIFY_CALLBACK || !subscription ||
      !subscription->Callback)
    return ERROR_INVALID_PARAMETER;
  Registry& registry = Registrations();
  std::lock_guard guard(registry.lock);
  const std::uintptr_t handle = registry.nextHandle;
  registry.nextHandle += 0x10;
  registry.registrations.emplace(handle, Registration{*settingGuid, *subscription});
  *registrationHandle = reinterpret_cast<HPOWERNOTIFY>(handle);
  return ERROR_SUCCESS;
}

DWORD PowerSettingUnregisterNotification(HPOWERNOTIFY registrationHandle) {
  Registry& registry = Registrations();
  {
    std::lock_guard guard(registry.lock);
    if (registry.registrations.erase(HandleValue(registrationHandle)) == 0) return ERROR_INVALID_HANDLE;
  }
  registry.delivery.WaitIdle();
  return ERROR_SUCCESS;
}

namespace ferrowyn::win32 {

std::size_t PowerNotificationCount() {
  std::lock_guard guard(Registrations().lock);
  return Registrations().registrations.size();
}

std::size_t RaiseDisplayState(std::optional<std::uint8_t> state) {
  if (!state) return Deliver(GUID_CONSOLE_DISPLAY_STATE, nullptr);
  // The display state is a DWORD of data, which fits the record's own size.
  POWERBROADCAST_SETTING setting{};
  setting.PowerSetting = GUID_CONSOLE_DISPLAY_STATE;
  setting.DataLength = 4;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&setting);
  bytes[offsetof(POWERBROADCAST_SETTING, Data)] = *state;
  static_assert(offsetof(POWERBROADCAST_SETTING, Data) + 4 <= sizeof(POWERBROADCAST_SETTING));
  return Deliver(GUID_CONSOLE_DISPLAY_STATE, &setting);
}

namespace detail {

void DropPowerRegistrations() {
  Registry& registry = Registrations();
  {
    std::lock_guard guard(registry.lock);
    registry.registrations.clear();
  }
  registry.delivery.WaitIdle();
}

}  // namespace detail

}  // namespace ferrowyn::win32
