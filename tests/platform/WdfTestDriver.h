// A tiny driver for the framework and I/O tests, written against Wdf.h as a real driver
// is: device add creates a device with a context, one device interface, a parallel
// default queue (not power-managed) and a sequential power-managed queue. The default
// queue forwards codes with kSequentialBit to the sequential queue; every other callback
// calls a hook the test sets, or does the obvious thing (complete with success, requeue on
// stop, complete a cancel with STATUS_CANCELLED). Callbacks write what happened to a log
// the test can wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/io/DeviceIo.h"
#include "platform/wdf/FrameworkControl.h"
#include "platform/wdf/Wdf.h"

namespace wdftest {

inline constexpr GUID kInterface = {0x5a1b2c3d, 0x0102, 0x4304, {0x85, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c}};
inline constexpr ULONG kSequentialBit = 0x800;
inline constexpr ULONG kCodeDefault = 0x00440004;
inline constexpr ULONG kCodeSequential = 0x00440004 | kSequentialBit;

struct DeviceContext {
  WDFQUEUE defaultQueue;
  WDFQUEUE sequentialQueue;
  std::uint32_t zeroed[4];
};

struct Hooks {
  std::function<NTSTATUS(PDRIVER_OBJECT, PUNICODE_STRING)> driverEntry;  // instead of the standard one
  std::function<void(WDFREQUEST, std::size_t outLength, std::size_t inLength, ULONG code)> defaultIo;
  std::function<void(WDFREQUEST, std::size_t outLength, std::size_t inLength, ULONG code)> sequentialIo;
  std::function<void(WDFQUEUE, WDFREQUEST, ULONG flags)> ioStop;
  std::function<void(WDFREQUEST)> cancel;
  std::function<NTSTATUS(WDF_POWER_DEVICE_STATE)> d0Entry;
  std::function<NTSTATUS(WDF_POWER_DEVICE_STATE)> d0Exit;
  std::function<NTSTATUS()> prepare;
};

// What the driver saw, in order; waitable.
class Log {
 public:
  void Add(std::string entry);
  std::vector<std::string> Entries();
  std::size_t Count(const std::string& entry);
  // Waits (real time, generous) until the entry was logged `times` times.
  bool WaitFor(const std::string& entry, std::size_t times = 1, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Index of the first entry equal to `entry`, or -1.
  int IndexOf(const std::string& entry);

 private:
  std::mutex lock_;
  std::condition_variable added_;
  std::vector<std::string> entries_;
};

// Loads the tiny driver and plays the framework host around it. One at a time per process.
// Declare it after the state its hooks use: its destructor removes the device, which waits
// for the callbacks still running, so that state must outlive it.
class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  NTSTATUS Load();
  NTSTATUS Add(const ferrowyn::wdf::DeviceConfig& config = {});
  NTSTATUS Start();
  // Load, Add and Start; true when all three succeed.
  bool Bring(const ferrowyn::wdf::DeviceConfig& config = {});
  void Remove(bool surprise = false);
  HANDLE Open();  // a client handle on the device's interface
  WDFDEVICE Device() { return ferrowyn::wdf::DeviceObject(device); }
  // Idle settings with Enabled WdfTrue, assigned from outside a callback.
  NTSTATUS AssignIdle(ULONG timeoutMs, DEVICE_POWER_STATE dx = PowerDeviceD2);

  Hooks hooks;
  Log log;
  ferrowyn::wdf::DriverHandle* driver = nullptr;
  ferrowyn::wdf::DeviceHandle* device = nullptr;
};

Harness& Current();

// One overlapped client request.
class Call {
 public:
  explicit Call(std::size_t outputLength = 0);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // DeviceIoControl; returns its result and keeps GetLastError in `error`.
  BOOL Send(HANDLE file, ULONG code, std::span<const std::uint8_t> input = {});
  // Waits for the event (real time, generous).
  bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool Signalled();
  // GetOverlappedResult with wait; `error` gets the last error on failure.
  BOOL Result(HANDLE file);

  OVERLAPPED overlapped{};
  std::vector<std::uint8_t> output;
  DWORD bytes = 0;
  DWORD error = 0;
};

// Polls (real time, generous) until the condition holds.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Waits on a stand-in event in real milliseconds, whatever the clock's scale.
bool WaitReal(HANDLE event, std::chrono::milliseconds timeout);

}  // namespace wdftest
