// Where Windows paths live on this machine: every path the stand-ins are given maps below
// one root folder, so nothing the deliverables write ever lands outside it.
//
// "C:/Quorvat/x.bin" and "C:\Quorvat\x.bin" map to <root>/C/Quorvat/x.bin (drive letters
// upper-cased); "\\.\Pipe\Name" and "\\?\C:\x" lose their device prefix and map to
// <root>/Pipe/Name and <root>/C/x; another "\\server\share\x" maps to
// <root>/UNC/server/share/x. Relative paths and POSIX absolute paths map below the root as
// well (/tmp/x to <root>/tmp/x), except an absolute path that already lies inside the
// root, which stays as it is. "." and ".." are resolved by name and never climb above
// the drive folder or the root, as ".." at "C:\" stays at "C:\" on Windows. Names keep
// their case (Linux folders are case-sensitive; Windows ones are not).
//
// The root is FERROWYN_FILE_ROOT when set, else "ferrowyn-files" in the system's
// temporary folder; tests and hosts set their own with SetFileRoot.
#pragma once

#include <filesystem>
#include <string_view>

namespace ferrowyn::win32 {

void SetFileRoot(const std::filesystem::path& root);
std::filesystem::path FileRoot();

std::filesystem::path MapPath(std::string_view windowsPath);

// Creates the root and, for a path on a drive, the drive folder: a drive's root folder
// always exists on Windows. File stand-ins call it before they create anything.
void EnsureVolumeFolders(std::string_view windowsPath);

}  // namespace ferrowyn::win32
