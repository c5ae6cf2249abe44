// Image buffers filled from the library's resource or from a file (see ImageBuffer.h).
#include "driver/firmware/ImageBuffer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>

#include "driver/entry/FileVersion.h"
#include "driver/firmware/EmbeddedImage.h"
#include "driver/firmware/StagingFiles.h"
#include "driver/trace/DriverTrace.h"
#include "platform/win32/Module.h"
#include "platform/win32/PathMap.h"

namespace {
constexpr GUID kTraceFileGuid = {0x50a6acae, 0xb043, 0x4476, {0xbb, 0xeb, 0xf5, 0x02, 0x89, 0x84, 0x82, 0x9d}};

bool Allocate(ImageBuffer& buffer, ULONG size) {
  ReleaseBuffer(buffer);
  if (size == 0) return true;
  buffer.Bytes.reset(new (std::nothrow) UCHAR[size]());
  if (!buffer.Bytes) return false;
  buffer.Length = size;
  return true;
}

HRSRC FindImageResource(HMODULE module, USHORT id) {
  return FindResourceW(module, MAKEINTRESOURCEW(id), ferrowyn::driver::kFirmwareResourceType);
}

// The size of the file, or nothing when it cannot be opened or its end cannot be learned.
// Only regular files are opened: a folder has no size, and opening a FIFO (a named pipe
// of the stand-in) would wait for a writer.
std::optional<std::uint64_t> StreamSize(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream stream(path, std::ios::binary | std::ios::ate);
  if (!stream) return std::nullopt;
  const std::streamoff end = stream.tellg();
  if (end < 0) return std::nullopt;
  return static_cast<std::uint64_t>(end);
}

}  // namespace

void ReleaseBuffer(ImageBuffer& buffer) {
  buffer.Bytes.reset();
  buffer.Length = 0;
}

bool LoadBinaryResource(ImageBuffer& buffer, USHORT id) {
  const HMODULE module = GetModuleHandleW(ferrowyn::driver::kDriverModuleName);
  HRSRC resource = module ? FindImageResource(module, id) : nullptr;
  const DWORD size = resource ? SizeofResource(module, resource) : 0;
  if (!Allocate(buffer, size)) {
    DRV_TRACE_ERROR(10, "LoadBinaryResource: %u bytes cannot be allocated", size);
    return false;
  }
  // Looked up again, as a caller may not keep handles across the allocation; the size can
  // differ if the module's registration changed in between.
  resource = module ? FindImageResource(module, id) : nullptr;
  const HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD found = resource ? SizeofResource(module, resource) : 0;
  // A failed load leaves an empty buffer, never one of zeros that could be sent as an image.
  if (loaded == nullptr || (bytes == nullptr && found != 0)) {
    DRV_TRACE_ERROR(11, "LoadBinaryResource: resource %u not found", id);
    ReleaseBuffer(buffer);
    return false;
  }
  if (buffer.Length < found) {
    DRV_TRACE_ERROR(12, "LoadBinaryResource: resource of %u bytes, buffer of %u", found, buffer.Length);
    ReleaseBuffer(buffer);
    return false;
  }
  if (found != 0) std::memcpy(buffer.Bytes.get(), bytes, found);
  return true;
}

bool ReadFileToBuffer(ImageBuffer& buffer) {
  const std::filesystem::path path = ferrowyn::win32::MapPath(buffer.Path);
  const std::optional<std::uint64_t> size = StreamSize(path);
  ReleaseBuffer(buffer);
  if (!size) {
    DRV_TRACE_ERROR(13, "ReadFileToBuffer: %s cannot be opened or sized", buffer.Path.c_str());
    return false;
  }
  if (*size > kMaxFirmwareFileSize) {
    DRV_TRACE_ERROR(14, "ReadFileToBuffer: %s has %u MiB, more than an image can have", buffer.Path.c_str(),
                    static_cast<ULONG>(*size >> 20));
    return false;
  }
  if (!Allocate(buffer, static_cast<ULONG>(*size))) {
    DRV_TRACE_ERROR(15, "ReadFileToBuffer: %u bytes cannot be allocated", static_cast<ULONG>(*size));
    return false;
  }
  if (!FileExists(buffer.Path.c_str())) {
    ReleaseBuffer(buffer);
    return false;
  }
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    ReleaseBuffer(buffer);
    DRV_TRACE_ERROR(16, "ReadFileToBuffer: %s cannot be opened again", buffer.Path.c_str());
    return false;
  }
  if (buffer.Length == 0) return true;
  stream.read(reinterpret_cast<char*>(buffer.Bytes.get()), static_cast<std::streamsize>(buffer.Length));
  // A file that shrank since it was sized would leave zeros in the image: refuse it.
  if (static_cast<std::uint64_t>(stream.gcount()) != buffer.Length) {
    DRV_TRACE_ERROR(17, "ReadFileToBuffer: %s gave %u of %u bytes", buffer.Path.c_str(),
                    static_cast<ULONG>(stream.gcount()), buffer.Length);
    ReleaseBuffer(buffer);
    return false;
  }
  return true;
}
