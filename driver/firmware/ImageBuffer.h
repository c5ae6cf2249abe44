// Image buffers: the bytes of a firmware image on the heap, filled from the driver
// library's resource or from a file.
//
// A buffer is zero-filled when its bytes are allocated and is released by its owner on
// every path (ReleaseBuffer, or its destructor). A file read also keeps the file's path.
// Files are the ones the driver stages and the ones clients name: their size is learned
// before anything is read, a file larger than kMaxFirmwareFileSize is refused, and a file
// that changes size between the size query and the read is refused rather than sent with
// missing bytes.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/base/WinTypes.h"

// Far above any bridge's flash; a larger file is no image for it.
constexpr ULONG kMaxFirmwareFileSize = 16u << 20;

struct ImageBuffer {
  std::unique_ptr<UCHAR[]> Bytes;
  ULONG Length = 0;
  std::string Path;  // the file a file read reads

  std::span<const UCHAR> View() const { return {Bytes.get(), Bytes ? Length : 0}; }
};

// Frees the bytes and empties the buffer (the path stays).
void ReleaseBuffer(ImageBuffer& buffer);

// Fills the buffer from the resource (type "BINARY", `id`) of the driver library's own
// module, "FerrowynDriver.dll". False when the resource is missing, cannot be loaded or
// does not fit the buffer, or when no memory can be had; a missing resource leaves the
// buffer empty.
bool LoadBinaryResource(ImageBuffer& buffer, USHORT id);

// Fills the buffer with the bytes of the file at buffer.Path (a Windows path, below the
// file root). False when the file is missing, cannot be opened or sized, is larger than
// kMaxFirmwareFileSize, or cannot be read whole. An empty file gives true and no bytes.
bool ReadFileToBuffer(ImageBuffer& buffer);
