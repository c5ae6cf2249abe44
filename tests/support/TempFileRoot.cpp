// Making and removing the temporary file root.
#include "tests/support/TempFileRoot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/win32/PathMap.h"

namespace ferrowyn::testing {

// Swaps the path map's root for a new temporary folder and later swaps it back; Make must come
// before Restore, which relies on the root saved here.
void TempFileRoot::Make(const std::string& prefix) {
  previous_ = ferrowyn::win32::FileRoot();
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // mkdtemp has replaced the X's in place, so pattern now holds the real path.
  root_ = pattern;
  ferrowyn::win32::SetFileRoot(root_);
}

void TempFileRoot::Restore() {
  ferrowyn::win32::SetFileRoot(previous_);
  if (root_.empty()) return;
  std::error_code ignored;
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace ferrowyn::testing
