// Fuzz target: arbitrary bytes as the firmware file that IOCTL_MOC_UPDATE_FIRMWARE_FILE
// names. The file is written below the file root and downloaded to the simulated bridge
// through the driver; whatever the file holds, the request completes within the client's
// buffers and nothing is read outside the file's bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/MocIoctl.h"
#include "fuzz/harness/DriverHarness.h"
#include "platform/win32/PathMap.h"
#include "sim/Bridge.h"

using ferrowyn::fuzzing::Require;

namespace {
constexpr char kPath[] = "C:/FuzzFirmware/FW.BIN";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  ferrowyn::fuzzing::PrepareProcess();
  ferrowyn::win32::EnsureVolumeFolders(kPath);
  const auto file = ferrowyn::win32::MapPath(kPath);
  std::filesystem::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    Require(out.good(), "the firmware file could not be written");
  }
  auto bridge = std::make_shared<ferrowyn::sim::Bridge>();
  {
    ferrowyn::fuzzing::DriverOnBridge driver;
    Require(driver.BringUp(bridge, bridge->State()), "bring-up failed on a sound bridge");
    const std::vector<std::uint8_t> path(kPath, kPath + sizeof kPath);  // with its zero
    const auto reply = driver.Send(IOCTL_MOC_UPDATE_FIRMWARE_FILE, path, 4);
    if (size < 136) Require(!NT_SUCCESS(reply.status), "a file without a trailer was downloaded");
    driver.Remove();
  }
  ferrowyn::fuzzing::RequireNoViolations(*bridge);
  return 0;
}
