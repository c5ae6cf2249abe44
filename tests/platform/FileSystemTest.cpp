// Folders and attributes of the stand-in: creation and removal of folders, deletion with the
// read-only attribute honoured whoever runs the tests, attribute queries, and the errors a
// Win32 caller sees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/base/Faults.h"
#include "platform/base/Utf16.h"
#include "platform/win32/FileSystem.h"
#include "tests/platform/FileRootFixture.h"

namespace {

using FileSystem = FileRootTest;

// The tests change folders and attributes through the Win32 calls and look at the host folder
// root_ to see what really happened. Both halves matter: a refused call must report the right
// error and also leave the files where they were. Call picks a function by name, which lets the
// error table and the fault test run the same set of calls through one path. Exists uses the
// overload with an error code, so a path that can't be examined counts as absent instead of
// throwing.
bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

TEST_F(FileSystem, CreateDirectoryMakesNestedFoldersOneAtATime) {
  EXPECT_TRUE(CreateDirectoryA("C:/Quorvat", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(CreateDirectoryA("C:/Quorvat/WBDIUFW", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "C" / "Quorvat" / "WBDIUFW"));

  EXPECT_FALSE(CreateDirectoryA("C:/Quorvat", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryA("C:/", nullptr));  // a drive's root always exists
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last component is created. With the parent missing the call fails, and the parent
  // must not appear as a side effect.
  EXPECT_FALSE(CreateDirectoryA("C:/missing/inner", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(Exists(root_ / "C" / "missing"));
}

TEST_F(FileSystem, RemoveDirectoryRemovesOnlyAnEmptyFolder) {
  WriteAll(root_ / "C" / "full" / "file.bin", "x");
  ASSERT_TRUE(CreateDirectoryA("C:/empty", nullptr));

  EXPECT_FALSE(RemoveDirectoryA("C:/full"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(Exists(root_ / "C" / "full" / "file.bin"));
  // A file given to RemoveDirectoryA is neither deleted nor reported as missing; it gets an error
  // of its own.
  EXPECT_FALSE(RemoveDirectoryA("C:/full/file.bin"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(RemoveDirectoryA("C:/"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Exists(root_ / "C"));

  EXPECT_TRUE(RemoveDirectoryA("C:/empty"));
  EXPECT_FALSE(Exists(root_ / "C" / "empty"));
  // The second removal finds the parent but not the folder, so the error is file not found rather
  // than path not found.
  EXPECT_FALSE(RemoveDirectoryA("C:/empty"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileSystem, ReadOnlyFileIsNotDeletedUntilItsAttributeIsCleared) {
  WriteAll(root_ / "C" / "db" / "file.bin", "kept");
  ASSERT_TRUE(SetFileAttributesA("C:/db/file.bin", FILE_ATTRIBUTE_READONLY));

  EXPECT_FALSE(DeleteFileA("C:/db/file.bin"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The A and W forms must agree, with forward slashes and backslashes naming the same file.
  EXPECT_FALSE(DeleteFileW(u"C:\\db\\file.bin"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadAll(root_ / "C" / "db" / "file.bin"), "kept");

  // Setting FILE_ATTRIBUTE_NORMAL is what clears the read-only attribute; the deletion refused
  // above then succeeds.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\db\\file.bin", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"C:\\db\\file.bin"));
  EXPECT_FALSE(Exists(root_ / "C" / "db" / "file.bin"));
}

// A handle opened without FILE_SHARE_DELETE keeps its file; with the flag on every handle
// the name goes at once and the handle keeps writing.
TEST_F(FileSystem, AnOpenHandleRefusesDeletionUnlessItSharesIt) {
  struct Case {
    DWORD shareMode;
    bool deleted;
  };
  for (const Case c : {Case{0, false}, Case{FILE_SHARE_READ | FILE_SHARE_WRITE, false}, Case{FILE_SHARE_DELETE, true}}) {
    SCOPED_TRACE(c.shareMode);
    const HANDLE file = CreateFileA("C:/open.bin", GENERIC_WRITE, c.shareMode, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeleteFileA("C:/open.bin") != FALSE, c.deleted);
    if (!c.deleted) EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Exists(root_ / "C" / "open.bin"), !c.deleted);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    if (!c.deleted) EXPECT_TRUE(DeleteFileW(u"C:/open.bin"));  // closed: it goes
    EXPECT_FALSE(Exists(root_ / "C" / "open.bin"));
  }
}

TEST_F(FileSystem, ReadOnlyFolderIsNotRemoved) {
  ASSERT_TRUE(CreateDirectoryA("C:/locked", nullptr));
  ASSERT_TRUE(SetFileAttributesA("C:/locked", FILE_ATTRIBUTE_READONLY));
  // The folder is empty, so the attribute is the only reason for the refusal, as the removal after
  // clearing it confirms.
  EXPECT_FALSE(RemoveDirectoryA("C:/locked"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesA("C:/locked", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(RemoveDirectoryA("C:/locked"));
}

struct FailingCall {
  const char* name;
  const char* path;
  DWORD error;
};

class FileSystemErrors : public FileSystem, public testing::WithParamInterface<FailingCall> {};

// Runs the named function on the path with harmless fixed arguments. A name that matches none of
// the comparisons falls through to GetFileAttributesExW, so a misspelt name in a table tests that
// call instead of failing. The wide copy is a local that lives until the chosen call returns,
// which keeps the c_str pointers valid.
BOOL Call(const char* name, const char* path) {
  const std::string call = name;
  const std::u16string wide = ferrowyn::text::FromUtf8(path);
  if (call == "DeleteFileA") return DeleteFileA(path);
  if (call == "DeleteFileW") return DeleteFileW(wide.c_str());
  if (call == "SetFileAttributesA") return SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
  if (call == "SetFileAttributesW") return SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (call == "RemoveDirectoryA") return RemoveDirectoryA(path);
  if (call == "CreateDirectoryA") return CreateDirectoryA(path, nullptr);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data);
}

TEST_P(FileSystemErrors, FailWithTheWin32Error) {
  // Creates C:/dir, so rows under it have a parent folder and rows under C:/nodir have none. The
  // file also serves as a bystander that no failing call may remove.
  WriteAll(root_ / "C" / "dir" / "file.bin", "x");
  SetLastError(0);
  EXPECT_FALSE(Call(GetParam().name, GetParam().path));
  EXPECT_EQ(GetLastError(), GetParam().error);
  EXPECT_TRUE(Exists(root_ / "C" / "dir" / "file.bin"));
}

// The rows split on what is missing: C:/dir/none.bin lacks only its last component and gives
// ERROR_FILE_NOT_FOUND, while C:/nodir/none.bin lacks its folder and gives ERROR_PATH_NOT_FOUND.
// DeleteFileA on a folder is denied, and on an empty name it reports a missing path.
INSTANTIATE_TEST_SUITE_P(Cases, FileSystemErrors,
                         testing::Values(FailingCall{"DeleteFileA", "C:/dir/none.bin", ERROR_FILE_NOT_FOUND},
                                         FailingCall{"DeleteFileA", "C:/nodir/none.bin", ERROR_PATH_NOT_FOUND},
                                         FailingCall{"DeleteFileA", "C:/dir", ERROR_ACCESS_DENIED},
                                         FailingCall{"DeleteFileA", "", ERROR_PATH_NOT_FOUND},
                                         FailingCall{"DeleteFileW", "C:/dir/none.bin", ERROR_FILE_NOT_FOUND},
                                         FailingCall{"SetFileAttributesA", "C:/dir/none.bin", ERROR_FILE_NOT_FOUND},
                                         FailingCall{"SetFileAttributesW", "C:/nodir/x", ERROR_PATH_NOT_FOUND},
                                         FailingCall{"RemoveDirectoryA", "C:/nodir", ERROR_FILE_NOT_FOUND},
                                         FailingCall{"GetFileAttributesExW", "C:/dir/none.bin", ERROR_FILE_NOT_FOUND},
                                         FailingCall{"GetFileAttributesExW", "C:/nodir/none.bin",
                                                     ERROR_PATH_NOT_FOUND}),
                         [](const testing::TestParamInfo<FailingCall>& info) {
                           // Several rows share a function name, and test names must be unique, so
                           // the index is added: DeleteFileA_0, DeleteFileA_1 and so on.
                           return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

TEST_F(FileSystem, ArmedFaultFailsEachCallWithItsValue) {
  ferrowyn::faults::Scope scope;
  WriteAll(root_ / "C" / "dir" / "file.bin", "x");
  for (const char* name : {"DeleteFileA", "DeleteFileW", "SetFileAttributesA", "SetFileAttributesW", "RemoveDirectoryA",
                           "CreateDirectoryA", "GetFileAttributesExW"}) {
    // The file exists and is writable, so several of these calls would succeed without the fault.
    // The armed value has to come back, and the call must stop before doing its work, or the first
    // DeleteFileA would remove the file.
    ferrowyn::faults::Arm(name, {.value = ERROR_NOT_ENOUGH_MEMORY});
    SetLastError(0);
    EXPECT_FALSE(Call(name, "C:/dir/file.bin")) << name;
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY) << name;
  }
  EXPECT_TRUE(Exists(root_ / "C" / "dir" / "file.bin"));
}

TEST_F(FileSystem, AttributesTellFilesFromFoldersWithTheirSize) {
  WriteAll(root_ / "C" / "dir" / "file.bin", "0123456789");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(u"C:/dir/file.bin", GetFileExInfoStandard, &data));
  // NORMAL is reported only when no other attribute applies; setting read-only below replaces it
  // rather than adding to it.
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(data.nFileSizeLow, 10u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  // A FILETIME counts 100-nanosecond steps from 1601, and its low half wraps after about seven
  // minutes, so a present-day time has a non-zero high half.
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);

  ASSERT_TRUE(SetFileAttributesA("C:/dir/file.bin", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(GetFileAttributesExW(u"C:/dir/file.bin", GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_READONLY);

  ASSERT_TRUE(GetFileAttributesExW(u"C:\\dir", GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  // GetFileExMaxInfoLevel is the bound of the enum and not a level that can be queried.
  EXPECT_FALSE(GetFileAttributesExW(u"C:/dir", GetFileExMaxInfoLevel, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FileSystem, DotDotNeverReachesAboveTheDrive) {
  // Surplus ".." steps are dropped, so the path means C:/ and gets the same refusal as a drive's
  // root.
  EXPECT_FALSE(RemoveDirectoryA("C:/../../.."));  // ".." never climbs above the drive
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Exists(root_));
}

// The root and its drive folders are never removed, however a path names them.
TEST_F(FileSystem, TheRootAndItsDriveFoldersStay) {
  // Either outcome is fine here; the line only makes sure the drive folder exists, so the refusals
  // below aren't about a missing folder.
  ASSERT_TRUE(CreateDirectoryA("C:/", nullptr) || std::filesystem::exists(root_ / "C"));
  // Host paths and drive paths are both tried, with and without a trailing slash, since each
  // spelling could slip past a check that compares text.
  for (const std::string& path : {root_.string() + "/", root_.string(), (root_ / "C").string() + "/",
                                  (root_ / "C").string(), std::string("C:/"), std::string("C:")}) {
    EXPECT_FALSE(RemoveDirectoryA(path.c_str())) << path;
  }
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "C"));
  EXPECT_TRUE(std::filesystem::is_directory(root_));
}

}  // namespace
