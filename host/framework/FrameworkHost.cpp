// The framework host's steps and the search for the driver library.
#include "host/framework/FrameworkHost.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ferrowyn::host {
namespace {

// Resolves the running program's own link, so the result does not depend on the working directory.
// If the link cannot be read, it falls back to ".".
std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : program.parent_path().string();
}

std::string HexStatus(NTSTATUS status) {
  char text[16];
  // The cast shows a negative status as its 32-bit pattern: -1 prints as 0xFFFFFFFF.
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(status));
  return text;
}

}  // namespace

std::string HostLibraryPath(const char* fileName, const std::string& location) {
  std::filesystem::path path;
  if (!location.empty()) {
    path = location;
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) return path.string();
  } else if (const char* folder = std::getenv("FERROWYN_LIBRARY_DIR"); folder && *folder) {
    path = folder;
  } else {
    path = ProgramFolder();
  }
  return (path / fileName).string();
}

std::string DriverLibraryPath(const std::string& location) { return HostLibraryPath(kDriverLibraryFile, location); }

FrameworkHost::~FrameworkHost() { Shutdown(); }

bool FrameworkHost::LoadLibrary(const std::string& location) {
  // An entry set through UseEntry blocks loading too, since the two sources share entry_.
  if (library_ || entry_) {
    error_ = "a driver library is already loaded";
    return false;
  }
  libraryPath_ = DriverLibraryPath(location);
  // RTLD_NOW makes unresolved functions fail here rather than at their first call.
  library_ = dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    const char* reason = dlerror();
    error_ = "cannot load " + libraryPath_ + ": " + (reason ? reason : "unknown error");
    return false;
  }
  entry_ = reinterpret_cast<PFN_FX_DRIVER_ENTRY_UM>(dlsym(library_, "FxDriverEntryUm"));
  if (!entry_) {
    error_ = libraryPath_ + " exports no FxDriverEntryUm";
    dlclose(library_);
    // Cleared so that a later LoadLibrary is not refused as already loaded.
    library_ = nullptr;
    return false;
  }
  return true;
}

void FrameworkHost::UseEntry(PFN_FX_DRIVER_ENTRY_UM entry) { entry_ = entry; }

NTSTATUS FrameworkHost::LoadDriver() {
  if (!entry_ || driver_) return STATUS_INVALID_DEVICE_STATE;
  wdf::DriverHandle* driver = nullptr;
  const NTSTATUS status = wdf::LoadDriver(entry_, &driver);
  // The handle is kept only on success, so after a failure the later steps still see no driver.
  if (NT_SUCCESS(status)) driver_ = driver;
  return status;
}

NTSTATUS FrameworkHost::AddDevice(const wdf::DeviceConfig& config) {
  if (!driver_ || device_) return STATUS_INVALID_DEVICE_STATE;
  wdf::DeviceHandle* device = nullptr;
  const NTSTATUS status = wdf::AddDevice(driver_, config, &device);
  if (NT_SUCCESS(status)) device_ = device;
  return status;
}

NTSTATUS FrameworkHost::StartDevice() {
  if (!device_) return STATUS_INVALID_DEVICE_STATE;
  return wdf::StartDevice(device_);
}

// Steps that succeeded before a failure stay in place. If the device add fails, driver_ remains
// set, and a second Start stops at "DriverEntry" with STATUS_INVALID_DEVICE_STATE until
// UnloadDriver or Shutdown has run.
bool FrameworkHost::Start(const wdf::DeviceConfig& config, const std::string& location) {
  if (!entry_ && !LoadLibrary(location)) return false;
  if (const NTSTATUS status = LoadDriver(); !NT_SUCCESS(status)) return Fail("DriverEntry", status);
  if (const NTSTATUS status = AddDevice(config); !NT_SUCCESS(status)) return Fail("device add", status);
  if (const NTSTATUS status = StartDevice(); !NT_SUCCESS(status)) return Fail("device start", status);
  return true;
}

bool FrameworkHost::Fail(const std::string& step, NTSTATUS status) {
  error_ = step + " failed with status " + HexStatus(status);
  return false;
}

void FrameworkHost::RemoveDevice() {
  if (!device_) return;
  wdf::RemoveDevice(device_);
  device_ = nullptr;
}

void FrameworkHost::UnloadDriver() {
  // The device goes first because it was added to this driver; without a device the call does
  // nothing.
  RemoveDevice();
  if (!driver_) return;
  wdf::UnloadDriver(driver_);
  driver_ = nullptr;
}

// The library is closed last, since unloading the driver may still run its code. entry_ is dropped
// before that because it may point into the library, and an entry from UseEntry must therefore be
// set again before reuse.
void FrameworkHost::Shutdown() {
  UnloadDriver();
  entry_ = nullptr;
  if (library_) {
    dlclose(library_);
    library_ = nullptr;
  }
}

}  // namespace ferrowyn::host
