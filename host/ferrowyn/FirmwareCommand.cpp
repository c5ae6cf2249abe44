// `ferrowyn firmware FILE`: updates the device from a firmware file, as a client does with
// IOCTL_MOC_UPDATE_FIRMWARE_FILE.
//
// The driver opens the Windows path it is given, below the stand-in's file root. A FILE
// that is a file on this machine outside that root is first copied below it (to
// C:/Ferrowyn/Firmware/<name>) and named there; any other FILE (a Windows path such as
// "C:/updates/fw.bin", or a file already below the root) is named as it is. The tool
// prints a progress line while the request runs, then the completion as key=value lines.
// The device runs the new firmware from its next start on.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/MocIoctl.h"
#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/DeviceSession.h"
#include "host/ferrowyn/Hex.h"
#include "platform/win32/PathMap.h"

namespace ferrowyn::tool {
namespace {

bool IsInside(const std::filesystem::path& path, const std::filesystem::path& root) {
  const std::filesystem::path relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

// The Windows path to name for FILE; empty with a message when it cannot be placed.
std::string PathForDriver(const std::string& file, std::string& error) {
  std::error_code failure;
  const std::filesystem::path local(file);
  if (!std::filesystem::is_regular_file(local, failure)) return file;
  const std::filesystem::path absolute = std::filesystem::absolute(local, failure).lexically_normal();
  const std::filesystem::path root = win32::FileRoot();
  if (IsInside(absolute, root)) return absolute.string();
  const std::string windowsPath = "C:/Ferrowyn/Firmware/" + local.filename().string();
  const std::filesystem::path staged = win32::MapPath(windowsPath);
  std::filesystem::create_directories(staged.parent_path(), failure);
  if (!std::filesystem::copy_file(absolute, staged, std::filesystem::copy_options::overwrite_existing, failure)) {
    error = "cannot copy " + file + " below the file root: " + failure.message();
    return {};
  }
  return windowsPath;
}

}  // namespace

int RunFirmware(const Options& options) {
  const std::string& file = options.operands.at(0);
  std::string error;
  const std::string path = PathForDriver(file, error);
  if (path.empty()) {
    std::fprintf(stderr, "ferrowyn: %s\n", error.c_str());
    return 1;
  }
  DeviceSession session;
  if (!session.Open(options, error)) {
    std::fprintf(stderr, "ferrowyn: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::uint8_t> input(path.begin(), path.end());
  input.push_back(0);
  std::error_code failure;
  const std::uintmax_t size = std::filesystem::file_size(win32::MapPath(path), failure);
  std::fprintf(stderr, "ferrowyn: updating the firmware from %s (%s bytes)...\n", path.c_str(),
               failure ? "?" : std::to_string(size).c_str());
  const Completion completion = session.Send(IOCTL_MOC_UPDATE_FIRMWARE_FILE, input, 0, false);
  std::printf("file=%s\n", path.c_str());
  std::printf("status=%s\n", FormatHex32(static_cast<std::uint32_t>(completion.status)).c_str());
  std::printf("error=%u\n", static_cast<unsigned>(completion.error));
  std::printf("updated=%d\n", completion.status >= 0 ? 1 : 0);
  return completion.status >= 0 ? 0 : 1;
}

}  // namespace ferrowyn::tool
