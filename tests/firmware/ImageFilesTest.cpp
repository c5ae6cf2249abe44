// Image buffers from the library's resource and from files, and the staging helpers:
// every length is checked against the bytes there are, a file that is no image file is
// refused, and the staging file goes even when it was made read-only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "driver/firmware/EmbeddedImage.h"
#include "driver/firmware/ImageBuffer.h"
#include "driver/firmware/StagingFiles.h"
#include "platform/base/Faults.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"
#include "tests/platform/FileRootFixture.h"

namespace {

using ferrowyn::win32::Resource;
using ferrowyn::win32::ResourceType;
using ferrowyn::win32::ScopedModule;

// The default id is the one the tests ask for; passing another gives a module that lacks it. Each
// test holds the result in a local for as long as it loads from it.
ScopedModule ImageModule(std::vector<std::uint8_t> bytes, WORD id = 110) {
  return ScopedModule(u"FerrowynDriver.dll", {Resource{ResourceType(u"BINARY"), id, std::move(bytes)}});
}

TEST(LoadBinaryResource, CopiesTheResourceOfTheDriverModule) {
  const ScopedModule module = ImageModule({1, 2, 3, 4, 5});
  ImageBuffer buffer;
  ASSERT_TRUE(LoadBinaryResource(buffer, 110));
  ASSERT_EQ(buffer.Length, 5u);
  EXPECT_EQ(std::vector<UCHAR>(buffer.Bytes.get(), buffer.Bytes.get() + 5), (std::vector<UCHAR>{1, 2, 3, 4, 5}));
}

TEST(LoadBinaryResource, AMissingResourceLeavesAnEmptyBuffer) {
  const ScopedModule module = ImageModule({1, 2, 3}, 111);
  ImageBuffer buffer;
  // The buffer starts out filled, so the test shows that a failed load clears both the bytes and
  // the length instead of leaving old contents that could pass for an image.
  buffer.Bytes.reset(new UCHAR[8]());
  buffer.Length = 8;
  EXPECT_FALSE(LoadBinaryResource(buffer, 110));
  EXPECT_EQ(buffer.Length, 0u);
  EXPECT_EQ(buffer.Bytes, nullptr);
}

// Found and sized, then not loaded: the buffer allocated for it goes again.
TEST(LoadBinaryResource, AResourceThatCannotBeLoadedLeavesAnEmptyBuffer) {
  const ferrowyn::faults::Scope faults;
  const ScopedModule module = ImageModule({1, 2, 3});
  ferrowyn::faults::Arm("LoadResource", {.value = ERROR_RESOURCE_DATA_NOT_FOUND});
  ImageBuffer buffer;
  EXPECT_FALSE(LoadBinaryResource(buffer, 110));
  EXPECT_EQ(buffer.Length, 0u);
  EXPECT_EQ(buffer.Bytes, nullptr);
}

// The stand-in's resources cannot be loaded when empty, like a missing one.
TEST(LoadBinaryResource, AnEmptyResourceGivesNoBytes) {
  const ScopedModule module = ImageModule({});
  ImageBuffer buffer;
  // An empty resource is a failure, while an empty file is read successfully into an empty buffer.
  EXPECT_FALSE(LoadBinaryResource(buffer, 110));
  EXPECT_EQ(buffer.Length, 0u);
  EXPECT_TRUE(buffer.View().empty());
}

class ImageFiles : public FileRootTest {
 protected:
  // The result goes out through ok because the buffer is returned on failure too, for the tests to
  // check that it is empty.
  ImageBuffer Read(const std::string& path, bool& ok) {
    ImageBuffer buffer;
    buffer.Path = path;
    ok = ReadFileToBuffer(buffer);
    return buffer;
  }
  ferrowyn::faults::Scope faults_;
};

TEST_F(ImageFiles, ReadsAFileWhole) {
  // The length is given because the first byte is zero: without it the string would end there and
  // the file would be empty.
  WriteAll(root_ / "C" / "fw" / "image.bin", std::string("\x00\x01\x02\xFF", 4));
  bool ok = false;
  // Backslashes here and forward slashes in the other tests lead to the same file root.
  const ImageBuffer buffer = Read("C:\\fw\\image.bin", ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(buffer.Length, 4u);
  EXPECT_EQ(buffer.Bytes[3], 0xFF);
  EXPECT_EQ(buffer.Path, "C:\\fw\\image.bin");
}

TEST_F(ImageFiles, AnEmptyFileGivesNoBytes) {
  WriteAll(root_ / "C" / "empty.bin", "");
  bool ok = false;
  const ImageBuffer buffer = Read("C:/empty.bin", ok);
  // Success alone does not mean there is an image; callers have to look at the length as well.
  EXPECT_TRUE(ok);
  EXPECT_TRUE(buffer.View().empty());
}

struct RefusedFile {
  const char* label;
  const char* path;
};

class RefusedFiles : public ImageFiles, public testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedFiles, AreNotRead) {
  std::filesystem::create_directories(root_ / "C" / "folder");
  // One byte over the limit, as a sparse file.
  WriteAll(root_ / "C" / "huge.bin", "");
  std::filesystem::resize_file(root_ / "C" / "huge.bin", std::uintmax_t{kMaxFirmwareFileSize} + 1);
  // That the Fifo case ends at all shows that the kind of file is settled before any open that
  // could block.
  ASSERT_EQ(::mkfifo((root_ / "C" / "fifo").c_str(), 0600), 0);  // opening it would wait for a writer
  // Starts as true, so the false expected below has to come from the read.
  bool ok = true;
  const ImageBuffer buffer = Read(GetParam().path, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(buffer.Length, 0u);
  EXPECT_EQ(buffer.Bytes, nullptr);
}

// Empty here is an empty path, not an empty file, which is accepted.
INSTANTIATE_TEST_SUITE_P(Files, RefusedFiles,
                         testing::Values(RefusedFile{"Missing", "C:/none.bin"}, RefusedFile{"Folder", "C:/folder"},
                                         RefusedFile{"Oversized", "C:/huge.bin"}, RefusedFile{"Fifo", "C:/fifo"},
                                         RefusedFile{"Empty", ""}),
                         [](const testing::TestParamInfo<RefusedFile>& info) { return std::string(info.param.label); });

TEST_F(ImageFiles, TheLargestAcceptedFileIsReadWhole) {
  WriteAll(root_ / "C" / "max.bin", "");
  // Exactly the limit, the counterpart of the Oversized case: together they fix the limit as
  // inclusive.
  std::filesystem::resize_file(root_ / "C" / "max.bin", kMaxFirmwareFileSize);
  bool ok = false;
  const ImageBuffer buffer = Read("C:/max.bin", ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(buffer.Length, kMaxFirmwareFileSize);
}

TEST_F(ImageFiles, FileExistsForFilesAndFolders) {
  WriteAll(root_ / "C" / "Quorvat" / "WBDIUFW" / "FW.BIN", "x");
  EXPECT_TRUE(FileExists("C:/Quorvat/WBDIUFW/FW.BIN"));
  EXPECT_TRUE(FileExists("C:/Quorvat"));
  EXPECT_FALSE(FileExists("C:/Quorvat/none"));
  EXPECT_FALSE(FileExists(nullptr));
  // The folder was found just above, so the false can only come from the failing query.
  ferrowyn::faults::Arm("GetFileAttributesExW", {.value = ERROR_ACCESS_DENIED});
  EXPECT_FALSE(FileExists("C:/Quorvat"));  // a failed query is no file
}

TEST_F(ImageFiles, DeleteFirmwareDumpClearsAReadOnlyAttributeFirst) {
  EXPECT_FALSE(DeleteFirmwareDump());  // nothing to delete
  WriteAll(root_ / "C" / "Quorvat" / "WBDIUFW" / "FW.BIN", "image");
  // Windows refuses to delete a read-only file, so the helper has to reset the attribute before
  // the delete can succeed.
  ASSERT_TRUE(SetFileAttributesA(kStagingFile, FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(DeleteFirmwareDump());
  EXPECT_FALSE(std::filesystem::exists(root_ / "C" / "Quorvat" / "WBDIUFW" / "FW.BIN"));
}

TEST_F(ImageFiles, DeleteFirmwareDumpFailsWhenTheFileStays) {
  WriteAll(root_ / "C" / "Quorvat" / "WBDIUFW" / "FW.BIN", "image");
  // The fault covers two calls, so a second attempt at the delete would fail as well.
  ferrowyn::faults::Arm("DeleteFileA", {.value = ERROR_ACCESS_DENIED, .count = 2});
  EXPECT_FALSE(DeleteFirmwareDump());
  EXPECT_TRUE(std::filesystem::exists(root_ / "C" / "Quorvat" / "WBDIUFW" / "FW.BIN"));
}

TEST_F(ImageFiles, RemoveFolderRemovesOnlyAnExistingEmptyFolder) {
  // Nothing has been created yet, so this is the missing folder; the two calls after the write
  // meet folders that are not empty.
  EXPECT_FALSE(RemoveFolder(kStagingFolder));
  WriteAll(root_ / "C" / "Quorvat" / "WBDIUFW" / "FW.BIN", "image");
  EXPECT_FALSE(RemoveFolder(kStagingFolder));
  EXPECT_FALSE(RemoveFolder(kStagingRootFolder));
  std::filesystem::remove(root_ / "C" / "Quorvat" / "WBDIUFW" / "FW.BIN");
  // The inner folder has to go first, since the root folder is not empty while it is there.
  EXPECT_TRUE(RemoveFolder(kStagingFolder));
  EXPECT_TRUE(RemoveFolder(kStagingRootFolder));
  EXPECT_FALSE(std::filesystem::exists(root_ / "C" / "Quorvat"));
}

TEST_F(ImageFiles, TheStagingFileIsWrittenWholeOrNotAtAll) {
  // CreateDirectoryA makes one level at a time, so the parent comes first. WriteStagingFile is
  // called only once both folders exist.
  ASSERT_TRUE(CreateDirectoryA(kStagingRootFolder, nullptr));
  ASSERT_TRUE(CreateDirectoryA(kStagingFolder, nullptr));
  const std::vector<UCHAR> bytes = {9, 8, 7};
  ASSERT_TRUE(WriteStagingFile(bytes));
  EXPECT_EQ(ReadAll(root_ / "C" / "Quorvat" / "WBDIUFW" / "FW.BIN"), std::string("\x09\x08\x07", 3));
  ASSERT_TRUE(SetFileAttributesA(kStagingFile, FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WriteStagingFile(bytes));  // a read-only file is not replaced
  // Writable again, so that the next failure comes from the armed write and not from the
  // attribute.
  ASSERT_TRUE(SetFileAttributesA(kStagingFile, FILE_ATTRIBUTE_NORMAL));
  ferrowyn::faults::Arm("WriteFile", {.value = ERROR_GEN_FAILURE});
  EXPECT_FALSE(WriteStagingFile(bytes));
}

}  // namespace
