// A fresh file root for one test: a temporary folder that the path map points at while
// the test runs and that is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/PathMap.h"

class FileRootTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = ferrowyn::win32::FileRoot();
    std::string pattern = (std::filesystem::temp_directory_path() / "ferrowyn-root-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ferrowyn::win32::SetFileRoot(root_);
  }
  void TearDown() override {
    ferrowyn::win32::SetFileRoot(previous_);
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  static std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void WriteAll(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path root_;
  std::filesystem::path previous_;
};
