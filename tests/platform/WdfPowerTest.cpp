// Power: idle to D2 after the time-out of the stand-in clock, back to D0 on an idle
// reference taken from a worker while D0 entry runs on the power thread; what keeps the
// device in D0; EvtIoStop with requeue on system sleep (presented again after resume) and
// on removal (cancelled), in the framework's removal order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "WdfTestDriver.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Win32.h"

namespace {

using namespace wdftest;
using ferrowyn::wdf::IdleNow;
using ferrowyn::wdf::IdleReferences;
using ferrowyn::wdf::PowerState;

void OnCancel(WDFREQUEST request) {
  Current().log.Add("cancel");
  WdfRequestComplete(request, STATUS_CANCELLED);
}

TEST(WdfIdle, GoesToD2AfterTheTimeOutAndStopIdleWaitsForD0Entry) {
  Harness h;
  ferrowyn::clock::SetScale(50);
  std::atomic<std::thread::id> entryThread{};
  std::atomic<bool> entryDone{false};
  h.hooks.d0Entry = [&](WDF_POWER_DEVICE_STATE) {
    entryThread = std::this_thread::get_id();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // StopIdle must still be waiting
    entryDone = true;
    return STATUS_SUCCESS;
  };
  std::atomic<NTSTATUS> stopIdle{STATUS_PENDING};
  std::atomic<bool> doneWhenReturned{false};
  std::atomic<bool> otherThread{false};
  h.hooks.defaultIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    entryDone = false;
    stopIdle = WdfDeviceStopIdle(Current().Device(), TRUE);
    doneWhenReturned = entryDone.load();
    otherThread = entryThread.load() != std::this_thread::get_id();
    WdfRequestComplete(request, STATUS_SUCCESS);
  };
  ASSERT_TRUE(h.Bring());
  ASSERT_EQ(h.AssignIdle(1000), STATUS_SUCCESS);  // 20 ms of real time at this scale
  ASSERT_TRUE(h.log.WaitFor("D0Exit:3"));
  EXPECT_TRUE(ferrowyn::wdf::WaitForPowerState(h.device, WdfPowerDeviceD2, std::chrono::seconds(20)));

  HANDLE file = h.Open();
  Call call;
  call.Send(file, kCodeDefault);
  ASSERT_TRUE(call.Wait());
  EXPECT_EQ(stopIdle.load(), STATUS_SUCCESS);
  EXPECT_TRUE(doneWhenReturned.load());
  EXPECT_TRUE(otherThread.load());
  EXPECT_EQ(h.log.Count("D0Entry:3"), 1u);
  EXPECT_EQ(IdleReferences(h.device), 1);
  EXPECT_FALSE(IdleNow(h.device));  // a reference keeps it in D0

  WdfDeviceResumeIdle(h.Device());
  EXPECT_EQ(IdleReferences(h.device), 0);
  ASSERT_TRUE(h.log.WaitFor("D0Exit:3", 2));  // the timer runs again once the reference is gone
  CloseHandle(file);
}

TEST(WdfIdle, RequestOnThePowerManagedQueueKeepsTheDeviceInD0) {
  std::atomic<WDFREQUEST> held{nullptr};
  Harness h;
  h.hooks.sequentialIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    held = request;
    h.log.Add("held");
  };
  ASSERT_TRUE(h.Bring());
  ASSERT_EQ(h.AssignIdle(60000, PowerDeviceMaximum), STATUS_SUCCESS);
  HANDLE file = h.Open();
  Call call;
  call.Send(file, kCodeSequential);
  ASSERT_TRUE(h.log.WaitFor("held"));
  EXPECT_FALSE(IdleNow(h.device));
  WdfRequestComplete(held.load(), STATUS_SUCCESS);
  ASSERT_TRUE(call.Wait());
  // Idle once the callback's return is accounted for too.
  EXPECT_TRUE(Eventually([&] { return IdleNow(h.device); }));
  EXPECT_EQ(PowerState(h.device), WdfPowerDeviceD2);  // PowerDeviceMaximum idles to D2
  CloseHandle(file);
}

TEST(WdfStop, SuspendRequeuesAndResumePresentsTheRequestAgain) {
  std::atomic<int> presentations{0};
  std::atomic<WDFREQUEST> first{nullptr};
  std::atomic<WDFREQUEST> second{nullptr};
  Harness h;
  h.hooks.sequentialIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    if (++presentations == 1) {
      first = request;
      WdfRequestMarkCancelable(request, OnCancel);
      h.log.Add("held");
      return;
    }
    second = request;
    WdfRequestComplete(request, STATUS_SUCCESS);
  };
  ASSERT_TRUE(h.Bring());
  HANDLE file = h.Open();
  Call call;
  call.Send(file, kCodeSequential);
  ASSERT_TRUE(h.log.WaitFor("held"));

  ferrowyn::wdf::SystemSuspend(h.device, PowerActionHibernate);
  const int stop = h.log.IndexOf("stop:S:10000001");  // suspend, and the request was cancelable
  ASSERT_GE(stop, 0);
  EXPECT_LT(stop, h.log.IndexOf("D0Exit:4"));
  EXPECT_FALSE(call.Signalled());
  EXPECT_EQ(presentations.load(), 1);

  ferrowyn::wdf::SystemResume(h.device);
  ASSERT_TRUE(call.Wait());
  EXPECT_TRUE(call.Result(file));
  EXPECT_EQ(presentations.load(), 2);
  EXPECT_EQ(first.load(), second.load());  // the same request, presented again
  EXPECT_EQ(h.log.Count("cancel"), 0u);
  CloseHandle(file);
}

TEST(WdfStop, RemovalPurgesInTheFrameworksOrderAndCancelsEverything) {
  Harness h;
  h.hooks.sequentialIo = [&](WDFREQUEST, std::size_t, std::size_t, ULONG) { h.log.Add("sequential"); };
  h.hooks.defaultIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    WdfRequestMarkCancelable(request, OnCancel);
    h.log.Add("default");
  };
  ASSERT_TRUE(h.Bring());
  HANDLE file = h.Open();
  Call presented;
  Call queued;
  Call held;
  presented.Send(file, kCodeSequential);
  ASSERT_TRUE(h.log.WaitFor("sequential"));
  queued.Send(file, kCodeSequential);
  held.Send(file, kCodeDefault);
  ASSERT_TRUE(h.log.WaitFor("forwarded", 2));
  ASSERT_TRUE(h.log.WaitFor("default"));

  h.Remove();
  for (Call* call : {&presented, &queued, &held}) {
    ASSERT_TRUE(call->Wait());
    EXPECT_FALSE(call->Result(file));
    EXPECT_EQ(call->error, ERROR_OPERATION_ABORTED);
  }
  const int sequentialStop = h.log.IndexOf("stop:S:2");
  const int exit = h.log.IndexOf("D0Exit:5");
  const int release = h.log.IndexOf("release");
  const int defaultStop = h.log.IndexOf("stop:D:10000002");
  ASSERT_GE(sequentialStop, 0);
  EXPECT_LT(sequentialStop, exit);
  EXPECT_LT(exit, release);
  EXPECT_LT(release, defaultStop);
  EXPECT_LT(defaultStop, h.log.IndexOf("cleanup:device"));
  EXPECT_EQ(h.log.Count("sequential"), 1u);  // the queued one was never presented
  EXPECT_EQ(h.log.Count("cancel"), 0u);      // unmarked by EvtIoStop, cancelled by the framework
  EXPECT_EQ(ferrowyn::wdf::LiveRequests(), 0u);

  Call late;
  EXPECT_FALSE(late.Send(file, kCodeDefault));
  EXPECT_EQ(late.error, ERROR_FILE_NOT_FOUND);  // STATUS_NO_SUCH_DEVICE, converted
  EXPECT_FALSE(late.Signalled());               // it failed at once
  CloseHandle(file);
}

TEST(WdfStop, SurpriseRemovalCallsTheCallbackFirst) {
  Harness h;
  ASSERT_TRUE(h.Bring());
  h.Remove(true);
  const auto entries = h.log.Entries();
  const std::vector<std::string> expected{"prepare", "D0Entry:5", "surprise", "D0Exit:5", "release", "cleanup:device"};
  EXPECT_EQ(entries, expected);
}

}  // namespace
