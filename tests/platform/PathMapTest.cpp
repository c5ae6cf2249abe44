// Windows paths below the file root: drive letters, separators, device prefixes, and
// names that try to climb out of the root.
#include <gtest/gtest.h>

#include "platform/win32/PathMap.h"
#include "tests/platform/FileRootFixture.h"

namespace {

// A path as Windows code writes it, and where it must land relative to the file root.
struct MapRow {
  const char* name;
  const char* windowsPath;
  const char* belowRoot;
};

// Drive letters become upper-case folders and shares go below UNC. A ".." never rises above its
// drive or the root: "C:/../../etc/passwd" drops both and gives "C/etc/passwd".
const MapRow kRows[] = {
    {"ForwardSlashes", "C:/Quorvat/WBDIUFW/FW.BIN", "C/Quorvat/WBDIUFW/FW.BIN"},
    {"Backslashes", "C:\\Quorvat\\db.bin", "C/Quorvat/db.bin"},
    {"LowerCaseDrive", "d:/x.txt", "D/x.txt"},
    {"DriveRelative", "C:log.txt", "C/log.txt"},
    {"NamedPipe", "\\\\.\\Pipe\\EnrollRecordPipe", "Pipe/EnrollRecordPipe"},
    {"LongPathPrefix", "\\\\?\\C:\\deep\\file", "C/deep/file"},
    {"UncShare", "\\\\server\\share\\f", "UNC/server/share/f"},
    {"Relative", "logs/today.txt", "logs/today.txt"},
    {"PosixAbsolute", "/etc/passwd", "etc/passwd"},
    {"DotsResolved", "C:/a/./b/../c", "C/a/c"},
    {"DotDotStopsAtTheDrive", "C:/../../etc/passwd", "C/etc/passwd"},
    {"DotDotStopsAtTheRoot", "../../x", "x"},
    {"PosixDotDotStopsAtTheRoot", "/../../x", "x"},
    {"RepeatedSeparators", "C:\\\\a//b\\", "C/a/b"},
};

class MapPath : public FileRootTest, public testing::WithParamInterface<MapRow> {};

TEST_P(MapPath, LandsBelowTheRoot) {
  // Compares paths only; none of these files has to exist.
  EXPECT_EQ(ferrowyn::win32::MapPath(GetParam().windowsPath), root_ / GetParam().belowRoot);
}

INSTANTIATE_TEST_SUITE_P(Rows, MapPath, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

using PathMapRoot = FileRootTest;

// Mapping a path twice must give the same result, so one already below the root is not placed
// there again.
TEST_F(PathMapRoot, APathAlreadyInsideTheRootStays) {
  const auto inside = root_ / "C" / "x.txt";
  EXPECT_EQ(ferrowyn::win32::MapPath(inside.string()), inside);
  // A look-alike sibling of the root is outside it.
  const std::string sibling = root_.string() + "-other/x";
  // A plain text prefix test would accept this name. It is treated as an ordinary absolute path
  // instead: its leading slash is dropped and the rest goes below the root.
  EXPECT_EQ(ferrowyn::win32::MapPath(sibling), root_ / std::filesystem::path(sibling).relative_path());
}

TEST_F(PathMapRoot, EnsureVolumeFoldersMakesTheDriveFolder) {
  ferrowyn::win32::EnsureVolumeFolders("C:/a/b/c.txt");
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "C"));
  // Only the drive folder is made; the folders under it are left to the caller.
  EXPECT_FALSE(std::filesystem::exists(root_ / "C" / "a"));
}

}  // namespace
