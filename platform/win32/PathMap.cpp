// Mapping Windows paths below the file root (see PathMap.h).
#include "platform/win32/PathMap.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace ferrowyn::win32 {
namespace {

// Guards the path behind Root(). SetFileRoot and FileRoot hold it while they touch that path; the
// mapping functions work on the copy FileRoot returns, so one result never mixes two roots.
std::mutex& RootLock() {
  static std::mutex lock;
  return lock;
}

// An empty variable counts as unset. The error_code overload keeps a missing temporary folder from
// throwing and leads to /tmp instead.
std::filesystem::path DefaultRoot() {
  const char* configured = std::getenv("FERROWYN_FILE_ROOT");
  if (configured != nullptr && configured[0] != '\0') return std::filesystem::path(configured).lexically_normal();
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  return temp / "ferrowyn-files";
}

// The default is worked out once, on the first call, so later changes to the environment variable
// have no effect. Callers hold RootLock while they use the reference.
std::filesystem::path& Root() {
  static std::filesystem::path root = DefaultRoot();
  return root;
}

// A path split into its volume (a drive letter, "UNC" or nothing) and its names.
struct SplitPath {
  std::string volume;
  std::vector<std::string> names;
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

SplitPath Split(std::string_view path) {
  SplitPath split;
  // Device and long-path prefixes: "\\.\" and "\\?\".
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == '.' || path[2] == '?') &&
      IsSeparator(path[3])) {
    // This case must be tested before the UNC one, which would also match the two leading
    // separators. The drive check still follows, so "\\?\C:\x" gives volume C and name x.
    path.remove_prefix(4);
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    split.volume = "UNC";
    path.remove_prefix(2);
  }
  if (split.volume.empty() && HasDrive(path)) {
    split.volume = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
    path.remove_prefix(2);
  }
  std::size_t at = 0;
  // The bound includes the end itself: the last pass may yield an empty name, which is skipped,
  // and end + 1 then stops the loop.
  while (at <= path.size()) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view name = path.substr(at, end - at);
    if (name == "..") {
      // The volume is kept apart from the names, so ".." cannot remove it: "C:\a\..\..\x" gives
      // volume C and name x.
      if (!split.names.empty()) split.names.pop_back();
    } else if (!name.empty() && name != ".") {
      split.names.emplace_back(name);
    }
    at = end + 1;
  }
  return split;
}

// Compares whole path components, not characters, so /data/root2 is not inside /data/root. A path
// equal to the root counts as inside.
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

void SetFileRoot(const std::filesystem::path& root) {
  std::lock_guard guard(RootLock());
  Root() = std::filesystem::absolute(root).lexically_normal();
}

std::filesystem::path FileRoot() {
  std::lock_guard guard(RootLock());
  return Root();
}

std::filesystem::path MapPath(std::string_view windowsPath) {
  const std::filesystem::path root = FileRoot();
  // Exactly one leading slash marks a native path; two go on to Split as UNC. Normalising comes
  // before the test: with root /r, "/r/../etc" becomes /etc, fails it, and Split then maps it to
  // /r/etc.
  if (!windowsPath.empty() && windowsPath[0] == '/' && (windowsPath.size() < 2 || windowsPath[1] != '/')) {
    const std::filesystem::path native = std::filesystem::path(windowsPath).lexically_normal();
    // Without its trailing separator, so "<root>/" names the root itself, not a folder in it.
    if (IsInside(native, root)) return native.has_filename() ? native : native.parent_path();
  }
  const SplitPath split = Split(windowsPath);
  std::filesystem::path mapped = root;
  if (!split.volume.empty()) mapped /= split.volume;
  for (const std::string& name : split.names) mapped /= name;
  return mapped;
}

void EnsureVolumeFolders(std::string_view windowsPath) {
  std::error_code ignored;
  const std::filesystem::path root = FileRoot();
  std::filesystem::create_directories(root, ignored);
  const SplitPath split = Split(windowsPath);
  // Only a drive letter is one character long, so no folder is made for "UNC". Failures are not
  // reported to the caller.
  if (split.volume.size() == 1) std::filesystem::create_directories(root / split.volume, ignored);
}

}  // namespace ferrowyn::win32
