// The framework host: plays the process that hosts a user-mode driver.
//
// It loads libFerrowynDriver.so with dlopen, takes the framework entry stub the library
// exports (FxDriverEntryUm) and drives the driver through the framework stand-in: load
// the driver (DriverEntry), add one device with its configuration, start it, and on the
// way out remove the device, unload the driver and close the library. The object owns all
// of that: its destructor undoes whatever was done, in reverse order.
#pragma once

#include <string>

#include "platform/wdf/FrameworkControl.h"

namespace ferrowyn::host {

inline constexpr char kDriverLibraryFile[] = "libFerrowynDriver.so";

// A library a host loads: `location` when given (the library file, or the folder that holds
// it), else `fileName` in the folder named by FERROWYN_LIBRARY_DIR, else in the program's
// own folder.
std::string HostLibraryPath(const char* fileName, const std::string& location = {});
// The driver library to load, found as HostLibraryPath finds it.
std::string DriverLibraryPath(const std::string& location = {});

class FrameworkHost {
 public:
  FrameworkHost() = default;
  ~FrameworkHost();
  FrameworkHost(const FrameworkHost&) = delete;
  FrameworkHost& operator=(const FrameworkHost&) = delete;

  // dlopen the driver library and take its entry stub; false with Error() set.
  bool LoadLibrary(const std::string& location = {});
  // Drive an entry stub linked into this program instead of a loaded library.
  void UseEntry(PFN_FX_DRIVER_ENTRY_UM entry);

  // The framework steps, one at a time. Each returns the driver's status.
  NTSTATUS LoadDriver();
  NTSTATUS AddDevice(const wdf::DeviceConfig& config);
  NTSTATUS StartDevice();
  // Library (unless an entry is in use), driver, device and start, stopping at the first
  // failure; false with Error() naming the step and its status.
  bool Start(const wdf::DeviceConfig& config, const std::string& location = {});

  // Orderly removal of the device (D0 exit, release hardware), if one was added.
  void RemoveDevice();
  // Driver cleanup, after removing the device.
  void UnloadDriver();
  // Everything above, then dlclose.
  void Shutdown();

  wdf::DriverHandle* Driver() const { return driver_; }
  wdf::DeviceHandle* Device() const { return device_; }
  WDFDEVICE DeviceObject() const { return device_ ? wdf::DeviceObject(device_) : nullptr; }
  const std::string& LibraryPath() const { return libraryPath_; }
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& step, NTSTATUS status);

  void* library_ = nullptr;
  PFN_FX_DRIVER_ENTRY_UM entry_ = nullptr;
  wdf::DriverHandle* driver_ = nullptr;
  wdf::DeviceHandle* device_ = nullptr;
  std::string libraryPath_;
  std::string error_;
};

}  // namespace ferrowyn::host
