// Replacing a file whole: FlushFileBuffers, GetFileSizeEx and MoveFileExW as Win32 gives
// them, and the owner-only mode an SDDL descriptor gives a new file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/base/Faults.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileCommit.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Security.h"
#include "tests/platform/FileRootFixture.h"

namespace {

using FileCommit = FileRootTest;

HANDLE Open(const char* name, DWORD access, DWORD disposition, SECURITY_ATTRIBUTES* attributes = nullptr) {
  return CreateFileA(name, access, 0, attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(FileCommit, FlushNeedsWriteAccessAndSizeAnswersAnyOpenFile) {
  WriteAll(root_ / "C" / "f.bin", "12345");
  HANDLE reader = Open("C:/f.bin", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FlushFileBuffers(reader));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(reader, &size));
  EXPECT_EQ(size.QuadPart, 5);
  EXPECT_FALSE(GetFileSizeEx(reader, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(reader);

  HANDLE writer = Open("C:/f.bin", GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FlushFileBuffers(writer));
  CloseHandle(writer);
  EXPECT_FALSE(FlushFileBuffers(writer));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

struct MoveCase {
  const char* name;
  bool targetExists;
  bool targetIsFolder;
  bool targetReadOnly;
  DWORD flags;
  DWORD error;  // ERROR_SUCCESS: moved
};

class FileMove : public FileRootTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(FileMove, ReplacesOnlyAsAsked) {
  const MoveCase& c = GetParam();
  WriteAll(root_ / "C" / "d" / "new.tmp", "new");
  if (c.targetIsFolder) std::filesystem::create_directories(root_ / "C" / "d" / "db");
  if (c.targetExists) WriteAll(root_ / "C" / "d" / "db", "old");
  if (c.targetReadOnly) ASSERT_TRUE(SetFileAttributesW(u"C:/d/db", FILE_ATTRIBUTE_READONLY));
  const BOOL moved = MoveFileExW(u"C:/d/new.tmp", u"C:/d/db", c.flags);
  EXPECT_EQ(GetLastError(), c.error);
  EXPECT_EQ(moved == TRUE, c.error == ERROR_SUCCESS);
  if (c.error == ERROR_SUCCESS) {
    EXPECT_EQ(ReadAll(root_ / "C" / "d" / "db"), "new");
    EXPECT_FALSE(std::filesystem::exists(root_ / "C" / "d" / "new.tmp"));
  } else {
    EXPECT_EQ(ReadAll(root_ / "C" / "d" / "new.tmp"), "new");
    if (c.targetExists) EXPECT_EQ(ReadAll(root_ / "C" / "d" / "db"), "old");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileMove,
    testing::Values(MoveCase{"NoTarget", false, false, false, 0, ERROR_SUCCESS},
                    MoveCase{"WriteThrough", false, false, false, MOVEFILE_WRITE_THROUGH, ERROR_SUCCESS},
                    MoveCase{"ExistingWithoutReplace", true, false, false, MOVEFILE_WRITE_THROUGH,
                             ERROR_ALREADY_EXISTS},
                    MoveCase{"ExistingReplaced", true, false, false,
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, ERROR_SUCCESS},
                    MoveCase{"ReadOnlyTarget", true, false, true, MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
                    MoveCase{"FolderTarget", false, true, false, MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
                    MoveCase{"UnknownFlag", false, false, false, 0x4, ERROR_INVALID_PARAMETER}),
    [](const testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

TEST_F(FileCommit, MoveOfAMissingSourceNamesWhatIsMissing) {
  std::filesystem::create_directories(root_ / "C" / "d");
  EXPECT_FALSE(MoveFileExW(u"C:/d/none", u"C:/d/db", 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFileExW(u"C:/nofolder/none", u"C:/d/db", 0));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  WriteAll(root_ / "C" / "d" / "x", "x");
  EXPECT_FALSE(MoveFileExW(u"C:/d/x", u"C:/nofolder/db", 0));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

struct SddlCase {
  const char16_t* text;
  mode_t mode;
};

TEST_F(FileCommit, AnOwnerOnlyDescriptorMakesAnOwnerOnlyFile) {
  const SddlCase cases[] = {
      {u"D:P(A;;FA;;;OW)(A;;FA;;;SY)", 0600},
      {u"O:SYG:SYD:P(A;;FA;;;OW)", 0600},
      {u"D:(A;;FA;;;OW)", 0644},              // not protected: inherited entries may widen it
      {u"D:P(A;;FA;;;OW)(A;;FR;;;WD)", 0644},  // everyone may read
  };
  int n = 0;
  for (const SddlCase& c : cases) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.text, SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const std::string name = "C:/f" + std::to_string(n++);
    HANDLE file = Open(name.c_str(), GENERIC_WRITE, CREATE_NEW, &attributes);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(LocalFree(descriptor), nullptr);
    struct stat status {};
    ASSERT_EQ(::stat((root_ / "C" / name.substr(3)).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777 & ~0022u, c.mode & ~0022u) << name;
    if (c.mode == 0600) EXPECT_EQ(status.st_mode & 0077, 0u) << name;
  }
}

TEST_F(FileCommit, ConversionRefusesWhatIsNotSddl) {
  PSECURITY_DESCRIPTOR descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(1);
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;;FA;;OW)", SDDL_REVISION_1, &descriptor,
                                                                    nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(descriptor, nullptr);
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"X:", SDDL_REVISION_1, &descriptor, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;;FA;;;OW)", 2, &descriptor, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
}

}  // namespace
