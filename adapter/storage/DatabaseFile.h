// The host database file: `SlotCount` database records back to back from offset 0, with no
// header. It is the only record of which account owns which template on the device, and
// the reconciliation deletes device templates that no record describes, so the file is
// never taken for "no records" unless it says so whole:
//
// - a read succeeds only for a file of exactly the records' size whose records all pass
//   the field checks; an empty file is reported apart (the caller decides whether it may
//   mean "every record free"); anything else is corrupted and leaves the records zero;
// - a rewrite never leaves a torn, short or empty file: the whole image goes to a
//   temporary file beside it, owner-only, which is flushed to disk and then moved over the
//   old name. A failure at any step is reported and leaves the old file as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

namespace ferrowyn::storage {

enum class DatabaseFileRead {
  Read,       // every record read and sound
  Empty,      // a file of 0 bytes: the records are zero
  Missing,    // the file cannot be opened for reading
  Corrupted,  // cannot be read whole, a length that is not the records' size, or a bad record
};

// Reads the file into `records` (whole records), which is zeroed first and stays zero
// unless the outcome is Read.
DatabaseFileRead ReadDatabaseFile(std::u16string_view path, std::span<std::uint8_t> records);

// Writes `image` as the file at `path`: the temporary file "<path>.tmp" is written whole,
// flushed and moved over `path` (replacing it, or, with replace false, only where nothing
// is there yet). Returns ERROR_SUCCESS or the Win32 error of the step that failed.
DWORD RewriteDatabaseFile(std::u16string_view path, std::span<const std::uint8_t> image, bool replace = true);

// The temporary file a rewrite goes through.
std::u16string TemporaryPathOf(std::u16string_view path);

enum class PathKind { Absent, File, Folder };
// What the file system reports at `path`; a failing query counts as absent.
PathKind QueryPathKind(std::u16string_view path);
// Whether the folder that would hold `path` (the path without its last element) exists;
// a path of one element has no folder and fails.
bool HoldingFolderExists(std::u16string_view path);

}  // namespace ferrowyn::storage
