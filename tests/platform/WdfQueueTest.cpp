// Queue presentation: the sequential queue gives one request at a time, in arrival order,
// and not while the callback of the previous one still runs after completing it; the
// default queue presents at once and in any power state; the power-managed queue only in
// D0, bringing the device back from D2 first.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "WdfTestDriver.h"
#include "platform/win32/Win32.h"

namespace {

using namespace wdftest;
using ferrowyn::wdf::PowerState;

std::uint8_t InputByte(WDFREQUEST request) {
  PVOID buffer = nullptr;
  std::size_t length = 0;
  if (!NT_SUCCESS(WdfRequestRetrieveInputBuffer(request, 1, &buffer, &length))) return 0xFF;
  return *static_cast<std::uint8_t*>(buffer);
}

TEST(WdfSequentialQueue, PresentsOneAtATimeInArrivalOrder) {
  std::atomic<int> active{0};
  std::atomic<int> mostActive{0};
  std::mutex lock;
  std::condition_variable released;
  bool release = false;
  std::vector<int> order;
  Harness h;
  h.hooks.sequentialIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    const int now = ++active;
    mostActive = std::max(mostActive.load(), now);
    const int index = InputByte(request);
    {
      std::unique_lock guard(lock);
      order.push_back(index);
      if (index == 0) {
        h.log.Add("first-in");
        released.wait_for(guard, std::chrono::seconds(20), [&] { return release; });
      }
    }
    WdfRequestComplete(request, STATUS_SUCCESS);
    // Still in the callback after completing: the next request must wait for the return.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --active;
  };
  ASSERT_TRUE(h.Bring());
  HANDLE file = h.Open();
  ASSERT_NE(file, INVALID_HANDLE_VALUE);

  constexpr int kCount = 5;
  std::vector<std::unique_ptr<Call>> calls;
  for (int i = 0; i < kCount; ++i) {
    calls.push_back(std::make_unique<Call>());
    const std::uint8_t input[] = {static_cast<std::uint8_t>(i)};
    calls.back()->Send(file, kCodeSequential, input);
    // Arrival order on the sequential queue is the order of the forwards.
    ASSERT_TRUE(h.log.WaitFor("forwarded", static_cast<std::size_t>(i) + 1));
    if (i == 0) ASSERT_TRUE(h.log.WaitFor("first-in"));
  }
  {
    std::lock_guard guard(lock);
    release = true;
  }
  released.notify_all();
  for (auto& call : calls) {
    ASSERT_TRUE(call->Wait());
    EXPECT_TRUE(call->Result(file));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(mostActive.load(), 1);
  CloseHandle(file);
}

TEST(WdfDefaultQueue, PresentsAtOnceAndInD2) {
  constexpr int kCount = 3;
  std::mutex lock;
  std::condition_variable arrived;
  int inside = 0;
  Harness h;
  h.hooks.defaultIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    std::unique_lock guard(lock);
    ++inside;
    arrived.notify_all();
    // Each callback waits for all of them: only a queue that presents at once lets them meet.
    const bool met = arrived.wait_for(guard, std::chrono::seconds(20), [&] { return inside == kCount; });
    guard.unlock();
    WdfRequestComplete(request, met ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL);
  };
  ASSERT_TRUE(h.Bring());
  ASSERT_EQ(h.AssignIdle(60000), STATUS_SUCCESS);
  ASSERT_TRUE(ferrowyn::wdf::IdleNow(h.device));
  ASSERT_EQ(PowerState(h.device), WdfPowerDeviceD2);

  HANDLE file = h.Open();
  std::vector<std::unique_ptr<Call>> calls;
  for (int i = 0; i < kCount; ++i) {
    calls.push_back(std::make_unique<Call>());
    calls.back()->Send(file, kCodeDefault);
  }
  for (auto& call : calls) {
    ASSERT_TRUE(call->Wait());
    EXPECT_TRUE(call->Result(file)) << call->error;
  }
  EXPECT_EQ(PowerState(h.device), WdfPowerDeviceD2);
  EXPECT_EQ(h.log.Count("D0Entry:3"), 0u);
  CloseHandle(file);
}

TEST(WdfPowerManagedQueue, RequestArrivingInD2BringsD0First) {
  std::atomic<WDF_POWER_DEVICE_STATE> seenIn{WdfPowerDeviceInvalid};
  Harness h;
  h.hooks.sequentialIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    seenIn = PowerState(Current().device);
    h.log.Add("sequential");
    WdfRequestComplete(request, STATUS_SUCCESS);
  };
  ASSERT_TRUE(h.Bring());
  ASSERT_EQ(h.AssignIdle(60000), STATUS_SUCCESS);
  ASSERT_TRUE(ferrowyn::wdf::IdleNow(h.device));

  HANDLE file = h.Open();
  Call call;
  call.Send(file, kCodeSequential);
  ASSERT_TRUE(call.Wait());
  EXPECT_TRUE(call.Result(file));
  EXPECT_EQ(seenIn.load(), WdfPowerDeviceD0);
  const int entry = h.log.IndexOf("D0Entry:3");
  ASSERT_GE(entry, 0);
  EXPECT_LT(entry, h.log.IndexOf("sequential"));
  CloseHandle(file);
}

TEST(WdfPowerManagedQueue, HoldsRequestsDuringSystemSleep) {
  std::atomic<WDF_POWER_DEVICE_STATE> seenIn{WdfPowerDeviceInvalid};
  Harness h;
  h.hooks.sequentialIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    seenIn = PowerState(Current().device);
    h.log.Add("sequential");
    WdfRequestComplete(request, STATUS_SUCCESS);
  };
  ASSERT_TRUE(h.Bring());
  ferrowyn::wdf::SystemSuspend(h.device, PowerActionSleep);
  ASSERT_TRUE(h.log.WaitFor("D0Exit:4"));

  HANDLE file = h.Open();
  Call call;
  EXPECT_FALSE(call.Send(file, kCodeSequential));
  EXPECT_EQ(call.error, ERROR_IO_PENDING);
  ASSERT_TRUE(h.log.WaitFor("forwarded"));
  EXPECT_EQ(WdfDeviceGetSystemPowerAction(h.Device()), PowerActionSleep);
  ferrowyn::wdf::SystemResume(h.device);
  ASSERT_TRUE(call.Wait());
  EXPECT_TRUE(call.Result(file));
  EXPECT_EQ(seenIn.load(), WdfPowerDeviceD0);
  EXPECT_LT(h.log.IndexOf("D0Entry:4"), h.log.IndexOf("sequential"));
  EXPECT_EQ(WdfDeviceGetSystemPowerAction(h.Device()), PowerActionNone);
  CloseHandle(file);
}

}  // namespace

namespace {

// A sequential handler that answers first and goes on working must not find its device
// released under it: removal waits for the callback to return before release hardware.
TEST(WdfSequentialQueue, RemovalWaitsForACallbackThatAnsweredAndGoesOn) {
  std::mutex lock;
  std::condition_variable released;
  bool release = false;
  Harness h;
  h.hooks.sequentialIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    WdfRequestComplete(request, STATUS_SUCCESS);
    h.log.Add("answered");
    std::unique_lock guard(lock);
    released.wait_for(guard, std::chrono::seconds(20), [&] { return release; });
    h.log.Add("returning");
  };
  ASSERT_TRUE(h.Bring());
  HANDLE file = h.Open();
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  Call call;
  call.Send(file, kCodeSequential);
  ASSERT_TRUE(call.Wait());
  ASSERT_TRUE(h.log.WaitFor("answered"));

  std::thread remover([&] { h.Remove(); });
  ASSERT_TRUE(h.log.WaitFor("D0Exit:" + std::to_string(WdfPowerDeviceD3Final)));
  EXPECT_EQ(h.log.Count("release"), 0u);  // still held back by the running callback
  {
    std::lock_guard guard(lock);
    release = true;
  }
  released.notify_all();
  remover.join();
  EXPECT_LT(h.log.IndexOf("returning"), h.log.IndexOf("release"));
  CloseHandle(file);
}

}  // namespace
