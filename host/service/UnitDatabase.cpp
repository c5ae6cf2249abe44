// The unit's database place (see UnitDatabase.h): folders made with the file stand-in, and
// one process-wide set of the files units hold, keyed by where the path lands below the
// root, without regard to case, since Windows paths ignore it.
#include "host/service/UnitDatabase.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

#include "platform/base/Utf16.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/PathMap.h"

namespace ferrowyn::service {
namespace {

std::mutex g_claimsLock;
std::set<std::string>& Claims() {
  static std::set<std::string> claims;
  return claims;
}

std::string KeyOf(const std::string& path) {
  std::string key = ferrowyn::win32::MapPath(path).lexically_normal().string();
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

// Every folder on the way to the file, outermost first; one that exists already is fine.
DWORD MakeFolders(const std::string& path) {
  for (std::size_t cut = path.find_first_of("/\\"); cut != std::string::npos;
       cut = path.find_first_of("/\\", cut + 1)) {
    const std::string folder = path.substr(0, cut);
    if (folder.empty() || folder.back() == ':') continue;  // the drive exists
    if (CreateDirectoryA(folder.c_str(), nullptr) != TRUE && GetLastError() != ERROR_ALREADY_EXISTS)
      return GetLastError();
  }
  return ERROR_SUCCESS;
}

}  // namespace

HRESULT DatabaseClaim::Take(const std::u16string& filePath) {
  const std::string path = text::ToUtf8(filePath);
  const std::string key = KeyOf(path);
  {
    std::lock_guard guard(g_claimsLock);
    if (key_ == key) return S_OK;
    if (Claims().count(key) != 0) return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
  }
  Release();
  if (const DWORD error = MakeFolders(path); error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
  std::lock_guard guard(g_claimsLock);
  if (!Claims().insert(key).second) return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
  key_ = key;
  return S_OK;
}

void DatabaseClaim::Release() {
  std::lock_guard guard(g_claimsLock);
  if (!key_.empty()) Claims().erase(key_);
  key_.clear();
}

}  // namespace ferrowyn::service
