// The staging folder and file of a firmware download, and the small file helpers around
// them.
//
// A download from the library's resource writes the image to "C:/Quorvat/WBDIUFW/FW.BIN",
// reads it back and sends that; after a successful download the file and, when empty, its
// two folders are removed, after a failure they stay. Paths are narrow Windows paths as
// written here; the file stand-ins map them below the file root, never into the real root.
// The staging path is shared by every device the driver serves: StagingLock serialises a
// download's use of it.
#pragma once

#include <mutex>
#include <span>

#include "platform/base/WinTypes.h"

inline constexpr char kStagingRootFolder[] = "C:/Quorvat";
inline constexpr char kStagingFolder[] = "C:/Quorvat/WBDIUFW";
inline constexpr char kStagingFile[] = "C:/Quorvat/WBDIUFW/FW.BIN";

// True when the path names an existing file or folder (its attributes can be read).
bool FileExists(const char* path);
// Deletes the staging file; when a first delete fails, clears its attributes and tries
// once more. False when there is no file or it stays.
bool DeleteFirmwareDump();
// Removes the folder if it exists and is empty.
bool RemoveFolder(const char* path);
// Writes the bytes as the whole staging file (creating or truncating it). False when the
// file cannot be opened for writing or not every byte was written.
bool WriteStagingFile(std::span<const UCHAR> bytes);

std::mutex& StagingLock();
