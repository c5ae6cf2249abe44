// Files of the stand-in: creation dispositions, the read-only attribute, reading and
// writing through handles, and the errors a Win32 caller sees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>

#include "platform/base/Faults.h"
#include "platform/io/DeviceIo.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/Handles.h"
#include "tests/platform/FileRootFixture.h"

namespace {

using FileApi = FileRootTest;

// Each test opens files by Win32 name through Open, then compares the result with what
// std::filesystem and ReadAll see under root_, the temporary folder the fixture maps drives into.
// C:/x therefore appears on the host as root_/C/x. Failures are checked in pairs, the return value
// first and GetLastError directly after, because a later call may replace the error. Handles are
// closed before contents are read back, and a test that prepares a file on the host does so before
// opening it.
HANDLE Open(const char* name, DWORD access, DWORD disposition) {
  return CreateFileA(name, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// True only when the call succeeds and the reported count equals the text's length, so a short
// write counts as a failure. The terminating zero is not written.
bool WriteText(HANDLE file, const char* text) {
  DWORD written = 0;
  return WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr) == TRUE &&
         written == std::strlen(text);
}

TEST_F(FileApi, CreateNewMakesTheFileOnTheMappedDrive) {
  const std::size_t handles = ferrowyn::win32::OpenHandleCount();
  // The test makes no logs folder, so the name has to be reduced to C:/new.log before the host is
  // asked, or the open would fail on a missing folder.
  HANDLE file = Open("C:/logs/../new.log", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(WriteText(file, "first\n"));
  EXPECT_TRUE(WriteText(file, "second\r\n"));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ferrowyn::win32::OpenHandleCount(), handles);
  EXPECT_EQ(ReadAll(root_ / "C" / "new.log"), "first\nsecond\r\n");
}

TEST_F(FileApi, CreateNewRefusesAnExistingFileAndLeavesItAlone) {
  WriteAll(root_ / "C" / "kept.log", "do not touch");
  // CREATE_NEW is the disposition that must not touch an existing file, hence the check of the
  // contents after the refusal.
  EXPECT_EQ(Open("C:\\kept.log", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadAll(root_ / "C" / "kept.log"), "do not touch");
}

TEST_F(FileApi, CreateAlwaysTruncatesAndReportsTheExistingFile) {
  WriteAll(root_ / "C" / "f.bin", "old contents");
  HANDLE file = Open("C:/f.bin", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A successful CREATE_ALWAYS still sets an error code when the file was there before, so callers
  // must judge success by the handle, not by GetLastError.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(WriteText(file, "new"));
  CloseHandle(file);
  EXPECT_EQ(ReadAll(root_ / "C" / "f.bin"), "new");
}

TEST_F(FileApi, OpenExistingReadsWhatWasWritten) {
  WriteAll(root_ / "C" / "r.bin", "0123456789");
  HANDLE file = Open("C:/r.bin", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::array<char, 6> buffer{};
  DWORD read = 0;
  // Ten bytes read six at a time give 6, then 4, then 0. End of file is a successful read with a
  // zero count, not an error.
  ASSERT_TRUE(ReadFile(file, buffer.data(), 6, &read, nullptr));
  EXPECT_EQ(std::string(buffer.data(), read), "012345");
  ASSERT_TRUE(ReadFile(file, buffer.data(), 6, &read, nullptr));
  EXPECT_EQ(std::string(buffer.data(), read), "6789");
  ASSERT_TRUE(ReadFile(file, buffer.data(), 6, &read, nullptr));
  EXPECT_EQ(read, 0u) << "end of file";
  // Opened for reading only.
  EXPECT_FALSE(WriteText(file, "x"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(file);
}

struct OpenErrorRow {
  const char* name;
  const char* path;
  DWORD access;
  DWORD disposition;
  DWORD error;
};

// A missing last component gives ERROR_FILE_NOT_FOUND, a missing parent folder
// ERROR_PATH_NOT_FOUND. The arguments are judged as well: no access bits, a disposition of 9 (the
// valid ones are 1 to 5) and an empty name are all invalid parameters.
const OpenErrorRow kOpenErrors[] = {
    {"MissingFile", "C:/missing.bin", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
    {"MissingFolder", "C:/no/such/folder/f.log", GENERIC_WRITE, CREATE_NEW, ERROR_PATH_NOT_FOUND},
    {"Folder", "C:/", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
    {"NoAccess", "C:/f.log", 0, CREATE_NEW, ERROR_INVALID_PARAMETER},
    {"UnknownDisposition", "C:/f.log", GENERIC_WRITE, 9, ERROR_INVALID_PARAMETER},
    {"EmptyName", "", GENERIC_WRITE, CREATE_NEW, ERROR_INVALID_PARAMETER},
};

class OpenErrors : public FileRootTest, public testing::WithParamInterface<OpenErrorRow> {};

TEST_P(OpenErrors, GiveTheWin32Error) {
  // Clears any code left by an earlier call, so a stale value can't pass for the expected one.
  SetLastError(0);
  EXPECT_EQ(Open(GetParam().path, GetParam().access, GetParam().disposition), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Rows, OpenErrors, testing::ValuesIn(kOpenErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileApi, ReadOnlyAttributeRefusesWritingWhoeverRuns) {
  const auto path = root_ / "C" / "ro.bin";
  WriteAll(path, "locked");
  ::chmod(path.c_str(), 0444);
  for (DWORD disposition : {DWORD{OPEN_EXISTING}, DWORD{CREATE_ALWAYS}, DWORD{OPEN_ALWAYS}}) {
    EXPECT_EQ(Open("C:/ro.bin", GENERIC_WRITE, disposition), INVALID_HANDLE_VALUE) << disposition;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  HANDLE reader = Open("C:/ro.bin", GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  // Unchanged contents show that CREATE_ALWAYS was refused before it truncated anything.
  EXPECT_EQ(ReadAll(path), "locked");
}

TEST_F(FileApi, ClosedAndForeignHandlesAreRefused) {
  HANDLE file = Open("C:/c.log", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(file));
  EXPECT_FALSE(WriteText(file, "late"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WriteText(INVALID_HANDLE_VALUE, "x"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileApi, OverlappedIsRefusedOnFiles) {
  HANDLE file = Open("C:/o.log", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  OVERLAPPED overlapped{};
  DWORD written = 0;
  // The handle is valid and open for writing, so the OVERLAPPED pointer alone causes the refusal.
  EXPECT_FALSE(WriteFile(file, "x", 1, &written, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(file);
}

TEST_F(FileApi, InjectedFaultsFailWithTheArmedError) {
  ferrowyn::faults::Scope faults;
  // Only the value is given, and the fault fires once: the first Open fails before a file is made,
  // the next one succeeds.
  ferrowyn::faults::Arm("CreateFileA", {.value = ERROR_ACCESS_DENIED});
  EXPECT_EQ(Open("C:/f.log", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(std::filesystem::exists(root_ / "C" / "f.log"));

  HANDLE file = Open("C:/f.log", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ferrowyn::faults::Arm("WriteFile", {.value = ERROR_GEN_FAILURE});
  EXPECT_FALSE(WriteText(file, "lost"));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  // The failed write put nothing in the file, so it holds "kept" alone and not "lostkept".
  EXPECT_TRUE(WriteText(file, "kept"));
  CloseHandle(file);
  EXPECT_EQ(ReadAll(root_ / "C" / "f.log"), "kept");
}

}  // namespace
