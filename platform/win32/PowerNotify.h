// Power-setting notifications: PowerSettingRegisterNotification and its unregister.
//
// A registration names a power setting and a callback record {callback, context}; only
// callback recipients (DEVICE_NOTIFY_CALLBACK) are known here. When the host or a test
// raises a value of the setting (RaiseDisplayState in SystemConfig.h), the callback of
// every registration for that setting runs on a notification thread of its own, never the
// raiser's, as the system's own notification thread would; the raise waits until the
// callbacks have returned. Deliveries never overlap. Unregistering waits for a delivery
// in flight to finish (unless a callback unregisters from inside it), so once it returns
// that callback never runs again and its context may be freed.
//
// Fault name "PowerSettingRegisterNotification": the armed value is the error returned.
#pragma once

#include <cstddef>

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"

// The console display: its data is a DWORD, 0 off, 1 on, 2 dimmed. The value is ours.
inline constexpr GUID GUID_CONSOLE_DISPLAY_STATE = {
    0x3c0f4548, 0x2b5e, 0x4c61, {0x9a, 0x7d, 0x46, 0x72, 0x0e, 0x8b, 0x51, 0xd3}};

constexpr DWORD DEVICE_NOTIFY_CALLBACK = 2;
constexpr ULONG PBT_POWERSETTINGCHANGE = 0x8013;

using HPOWERNOTIFY = PVOID;
using PHPOWERNOTIFY = HPOWERNOTIFY*;

// Type is PBT_POWERSETTINGCHANGE; Setting is a POWERBROADCAST_SETTING, or null when the
// system has no data to give. The result is not used.
using PDEVICE_NOTIFY_CALLBACK_ROUTINE = ULONG(CALLBACK*)(PVOID Context, ULONG Type, PVOID Setting);

struct DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS {
  PDEVICE_NOTIFY_CALLBACK_ROUTINE Callback;
  PVOID Context;
};
using PDEVICE_NOTIFY_SUBSCRIBE_PARAMETERS = DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS*;

// Data holds DataLength bytes; the record is valid only for the length of the callback.
struct POWERBROADCAST_SETTING {
  GUID PowerSetting;
  DWORD DataLength;
  UCHAR Data[1];
};
static_assert(offsetof(POWERBROADCAST_SETTING, DataLength) == 16 && offsetof(POWERBROADCAST_SETTING, Data) == 20);
static_assert(sizeof(POWERBROADCAST_SETTING) == 24);
using PPOWERBROADCAST_SETTING = POWERBROADCAST_SETTING*;

// Recipient is a DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS* (copied: the record need not outlive
// the call). ERROR_SUCCESS and a handle, or an error with *registrationHandle null:
// ERROR_INVALID_PARAMETER for a missing argument, a null callback or flags other than
// DEVICE_NOTIFY_CALLBACK.
DWORD PowerSettingRegisterNotification(LPCGUID settingGuid, DWORD flags, HANDLE recipient,
                                       PHPOWERNOTIFY registrationHandle);
// ERROR_SUCCESS, or ERROR_INVALID_HANDLE for a handle that is not registered (null included).
DWORD PowerSettingUnregisterNotification(HPOWERNOTIFY registrationHandle);

namespace ferrowyn::win32 {

// Live registrations, for leak checks in tests (a release must unregister).
std::size_t PowerNotificationCount();

}  // namespace ferrowyn::win32
