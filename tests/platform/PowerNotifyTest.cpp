// Power-setting notifications: delivery on a thread of its own with the setting's data,
// the null setting, unregistering (also while a callback runs and from inside one).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/Faults.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/Win32.h"

namespace {

using ferrowyn::win32::RaiseDisplayState;

// Upper bound in milliseconds for waits on events, so a signal that never comes ends as a failed
// check and not as a hang.
constexpr DWORD kLongWaitMs = 30000;
// Differs from GUID_CONSOLE_DISPLAY_STATE, so a registration made with it must stay silent when a
// display state is raised.
constexpr GUID kOtherSetting = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// What one callback saw; written on the notification thread, read after the raise.
struct Seen {
  std::atomic<int> calls{0};
  std::atomic<std::thread::id> thread{};
  std::atomic<ULONG> type{0};
  std::atomic<bool> nullSetting{false};
  // These three are plain fields, not atomics. A test may read them only after RaiseDisplayState
  // has returned, which relies on the raise waiting for its callbacks.
  GUID setting{};
  DWORD dataLength = 0;
  // 0xEE is none of the states 0, 1 and 2 that the tests raise, so a byte that was never written
  // cannot pass for a delivered one.
  UCHAR data = 0xEE;
};

ULONG CALLBACK Record(PVOID context, ULONG type, PVOID setting) {
  auto* seen = static_cast<Seen*>(context);
  seen->thread = std::this_thread::get_id();
  seen->type = type;
  seen->nullSetting = setting == nullptr;
  // A null setting carries no data, so setting, dataLength and data keep what the previous call
  // left in them.
  if (setting) {
    const auto* broadcast = static_cast<const POWERBROADCAST_SETTING*>(setting);
    seen->setting = broadcast->PowerSetting;
    seen->dataLength = broadcast->DataLength;
    seen->data = broadcast->Data[0];
  }
  // Counted last, once the other fields are filled, so a count above zero means a complete record
  // of a call.
  ++seen->calls;
  return 0;
}

class PowerNotify : public ::testing::Test {
 protected:
  // Registrations outlive a fixture object, and one left behind would change both
  // PowerNotificationCount and the number RaiseDisplayState returns. Hence the reset on both sides
  // of a test.
  void SetUp() override { ferrowyn::win32::ResetSystemConfig(); }
  void TearDown() override { ferrowyn::win32::ResetSystemConfig(); }

  // The address of seen becomes the callback's context, so seen must live as long as the
  // registration can be raised. The checks are EXPECT because GoogleTest's ASSERT macros cannot be
  // used in a function that returns a value.
  HPOWERNOTIFY Register(Seen& seen, const GUID& setting = GUID_CONSOLE_DISPLAY_STATE,
                        PDEVICE_NOTIFY_CALLBACK_ROUTINE callback = Record) {
    DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS subscription{callback, &seen};
    HPOWERNOTIFY handle = nullptr;
    EXPECT_EQ(PowerSettingRegisterNotification(&setting, DEVICE_NOTIFY_CALLBACK, &subscription, &handle),
              ERROR_SUCCESS);
    EXPECT_NE(handle, nullptr);
    return handle;
  }

  // Built with the fixture object before SetUp and destroyed after TearDown, so a test that arms a
  // fault needs no scope of its own.
  ferrowyn::faults::Scope faults_;
};

TEST_F(PowerNotify, CallbacksRunOnANotificationThreadWithTheDisplayByte) {
  Seen display, other;
  HPOWERNOTIFY displayHandle = Register(display);
  HPOWERNOTIFY otherHandle = Register(other, kOtherSetting);
  for (std::uint8_t state : {0, 1, 2}) {
    // The raise returns how many registrations it reached: 1 here although two exist, because the
    // second one is for another setting.
    EXPECT_EQ(RaiseDisplayState(state), 1u);
    EXPECT_EQ(display.data, state);
  }
  EXPECT_EQ(display.calls, 3);
  EXPECT_NE(display.thread.load(), std::this_thread::get_id());
  EXPECT_EQ(display.type, PBT_POWERSETTINGCHANGE);
  EXPECT_TRUE(display.setting == GUID_CONSOLE_DISPLAY_STATE);
  EXPECT_EQ(display.dataLength, 4u);
  EXPECT_EQ(other.calls, 0) << "a registration for another setting hears nothing";

  // An empty optional reaches the callback as a null setting pointer and still counts as one
  // delivery.
  EXPECT_EQ(RaiseDisplayState(std::nullopt), 1u);
  EXPECT_TRUE(display.nullSetting);

  EXPECT_EQ(PowerSettingUnregisterNotification(displayHandle), ERROR_SUCCESS);
  EXPECT_EQ(PowerSettingUnregisterNotification(otherHandle), ERROR_SUCCESS);
}

TEST_F(PowerNotify, AfterUnregisterNothingRuns) {
  Seen first, second;
  HPOWERNOTIFY firstHandle = Register(first);
  HPOWERNOTIFY secondHandle = Register(second);
  EXPECT_EQ(ferrowyn::win32::PowerNotificationCount(), 2u);
  // Both registrations share the setting and the callback, so the handle alone decides which of
  // them goes.
  EXPECT_EQ(PowerSettingUnregisterNotification(firstHandle), ERROR_SUCCESS);
  EXPECT_EQ(RaiseDisplayState(1), 1u);
  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(second.calls, 1);

  EXPECT_EQ(PowerSettingUnregisterNotification(firstHandle), ERROR_INVALID_HANDLE) << "twice";
  EXPECT_EQ(PowerSettingUnregisterNotification(nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(PowerSettingUnregisterNotification(secondHandle), ERROR_SUCCESS);
  EXPECT_EQ(ferrowyn::win32::PowerNotificationCount(), 0u);
  EXPECT_EQ(RaiseDisplayState(1), 0u);
}

// The callback holds the notification thread until the test lets it go.
struct Blocking {
  // Both events are manual-reset and start clear, so a signal set before the other side begins to
  // wait is not lost.
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> finished{false};
  ~Blocking() {
    CloseHandle(entered);
    CloseHandle(release);
  }
};

ULONG CALLBACK Block(PVOID context, ULONG, PVOID) {
  auto* blocking = static_cast<Blocking*>(context);
  SetEvent(blocking->entered);
  WaitForSingleObject(blocking->release, kLongWaitMs);
  // Set after the wait, so an unregister that returns while the callback is still held reads false
  // here.
  blocking->finished = true;
  return 0;
}

TEST_F(PowerNotify, UnregisterWaitsForTheCallbackInFlight) {
  Blocking blocking;
  DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS subscription{Block, &blocking};
  HPOWERNOTIFY handle = nullptr;
  ASSERT_EQ(PowerSettingRegisterNotification(&GUID_CONSOLE_DISPLAY_STATE, DEVICE_NOTIFY_CALLBACK, &subscription,
                                             &handle),
            ERROR_SUCCESS);
  // The raise returns after its callbacks, so on the test's own thread it would sit in Block with
  // nobody left to set the release event.
  std::thread raiser([] { RaiseDisplayState(0); });
  // Makes sure the callback is already running before the unregistering thread starts.
  ASSERT_EQ(WaitForSingleObject(blocking.entered, kLongWaitMs), WAIT_OBJECT_0);

  std::atomic<bool> finishedWhenUnregistered{false};
  std::thread unregisterer([&] {
    EXPECT_EQ(PowerSettingUnregisterNotification(handle), ERROR_SUCCESS);
    // Read straight after the unregister returns, before anything else can give the callback more
    // time to finish.
    finishedWhenUnregistered = blocking.finished.load();
  });
  // The release may come before or after the other thread enters the unregister call. In both
  // orders the callback must have finished by the time that call returns.
  SetEvent(blocking.release);
  // Both threads are joined before the local events are closed, since the callback still uses
  // them.
  unregisterer.join();
  raiser.join();
  EXPECT_TRUE(finishedWhenUnregistered) << "unregister returned while its callback still ran";
}

struct SelfRemoving {
  HPOWERNOTIFY handle = nullptr;
  // The start value is not ERROR_SUCCESS, so a success read later proves that the callback ran and
  // its unregister call returned.
  std::atomic<DWORD> result{0xFFFF};
};

ULONG CALLBACK UnregisterSelf(PVOID context, ULONG, PVOID) {
  auto* self = static_cast<SelfRemoving*>(context);
  // An unregister from another thread waits for the running callback. Here the caller is that
  // callback, so waiting for it would never end and the call has to return without it.
  self->result = PowerSettingUnregisterNotification(self->handle);
  return 0;
}

TEST_F(PowerNotify, ACallbackMayUnregisterItself) {
  SelfRemoving self;
  DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS subscription{UnregisterSelf, &self};
  // The handle is written straight into the context, so it is in place before the first raise can
  // run the callback.
  ASSERT_EQ(PowerSettingRegisterNotification(&GUID_CONSOLE_DISPLAY_STATE, DEVICE_NOTIFY_CALLBACK, &subscription,
                                             &self.handle),
            ERROR_SUCCESS);
  EXPECT_EQ(RaiseDisplayState(1), 1u);
  EXPECT_EQ(self.result, ERROR_SUCCESS);
  EXPECT_EQ(RaiseDisplayState(1), 0u);
}

TEST_F(PowerNotify, BadArgumentsAndFaultGiveAnErrorAndNoHandle) {
  Seen seen;
  DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS good{Record, &seen};
  DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS noCallback{nullptr, &seen};
  // A non-null start value makes the null checked below a result of the call and not of the
  // initialisation.
  HPOWERNOTIFY handle = reinterpret_cast<HPOWERNOTIFY>(1);
  const GUID* display = &GUID_CONSOLE_DISPLAY_STATE;
  EXPECT_EQ(PowerSettingRegisterNotification(nullptr, DEVICE_NOTIFY_CALLBACK, &good, &handle), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(handle, nullptr);
  // From here on each call spoils a single argument and keeps the others good, so the error can be
  // traced to that argument.
  EXPECT_EQ(PowerSettingRegisterNotification(display, 0, &good, &handle), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(PowerSettingRegisterNotification(display, DEVICE_NOTIFY_CALLBACK, nullptr, &handle),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(PowerSettingRegisterNotification(display, DEVICE_NOTIFY_CALLBACK, &noCallback, &handle),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(PowerSettingRegisterNotification(display, DEVICE_NOTIFY_CALLBACK, &good, nullptr),
            ERROR_INVALID_PARAMETER);

  // All arguments are good in the next call, so its failure can come from the armed fault alone.
  ferrowyn::faults::Arm("PowerSettingRegisterNotification", {ERROR_NOT_ENOUGH_MEMORY});
  handle = reinterpret_cast<HPOWERNOTIFY>(1);
  EXPECT_EQ(PowerSettingRegisterNotification(display, DEVICE_NOTIFY_CALLBACK, &good, &handle),
            ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(ferrowyn::win32::PowerNotificationCount(), 0u);
}

TEST_F(PowerNotify, ResetDropsLeftoverRegistrations) {
  Seen seen;
  // The returned handle is dropped, which leaves the reset as the one way to remove this
  // registration.
  Register(seen);
  ferrowyn::win32::ResetSystemConfig();
  EXPECT_EQ(ferrowyn::win32::PowerNotificationCount(), 0u);
  EXPECT_EQ(RaiseDisplayState(1), 0u);
  EXPECT_EQ(seen.calls, 0);
}

}  // namespace
