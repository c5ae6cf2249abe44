// A fresh file root for one test: a temporary folder that the path map points at while the
// test runs, removed (with the earlier root put back) afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace ferrowyn::testing {

class TempFileRoot {
 public:
  // Makes the folder, named `prefix` and a unique tail, and points the path map at it.
  void Make(const std::string& prefix);
  // Puts the earlier root back and removes the folder, also where a test left it unwritable.
  void Restore();
  const std::filesystem::path& Path() const { return root_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path previous_;
};

}  // namespace ferrowyn::testing
