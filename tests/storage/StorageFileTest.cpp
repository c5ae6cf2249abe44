// The database file on its own: what a read accepts, what it refuses as corrupted, and a
// rewrite that never leaves a torn file, whichever step fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "adapter/storage/DatabaseFile.h"
#include "adapter/storage/DatabaseRecord.h"
#include "platform/base/Faults.h"
#include "platform/base/Status.h"
#include "tests/support/TempFileRoot.h"

namespace ferrowyn::storage {
namespace {

// A whole file in these tests is ten records of kDatabaseRecordSize bytes. The functions under
// test get the Windows path, while the fixture prepares and checks the same file through its
// native path.
constexpr std::size_t kSlots = 10;
constexpr char16_t kPath[] = u"C:/db/unit.dat";

class StorageFile : public ::testing::Test {
 protected:
  // The folder has to exist before Put(), since an ofstream creates a file but no folders.
  void SetUp() override {
    root_.Make("storage-file");
    std::filesystem::create_directories(Native());
  }
  void TearDown() override { root_.Restore(); }

  std::filesystem::path Native() const { return root_.Path() / "C" / "db"; }
  std::filesystem::path NativeFile() const { return Native() / "unit.dat"; }
  // A missing file also gives an empty string, so tests that care about presence ask the file
  // system.
  std::string Contents() const {
    std::ifstream in(NativeFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Opening for output truncates, so each call replaces the earlier content. The temporary stream
  // is closed at the end of the statement, before the code under test opens the file.
  void Put(const std::vector<std::uint8_t>& bytes) {
    std::ofstream(NativeFile(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  // Record 0 is a used SID record with a 28-byte identity and the same bytes as owner, and the
  // others are free and all zero. RecordsOf() gives a view onto the bytes, so writing through r
  // fills the image itself. The guard keeps an image of no records from being indexed.
  static std::vector<std::uint8_t> Image(std::size_t records) {
    std::vector<std::uint8_t> image(records * kDatabaseRecordSize, 0);
    if (records > 0) {
      DatabaseRecord& r = RecordsOf(std::span<std::uint8_t>(image))[0];
      r.InUse = 1;
      r.IdentityKind = kIdentityKindSid;
      r.SubFactor = 2;
      r.IdentityLength = 28;
      std::memset(r.Identity, 0x21, 28);
      r.OwnerLength = 28;
      std::memset(r.Owner, 0x21, 28);
    }
    return image;
  }

  faults::Scope faults_;
  testing::TempFileRoot root_;
};

// The change goes to the last record, index 9, so a check that stopped early would miss it. The
// image must hold kSlots records.
std::vector<std::uint8_t> With(std::vector<std::uint8_t> image, const std::function<void(DatabaseRecord&)>& change) {
  change(RecordsOf(std::span<std::uint8_t>(image))[kSlots - 1]);
  return image;
}

struct ReadCase {
  const char* name;
  std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> make;
  DatabaseFileRead outcome;
};

TEST_F(StorageFile, ReadTakesOnlyAWholeSoundFile) {
  // Makes a sound GUID record as a starting point. Each refused case then spoils a single
  // property, so the outcome can be put down to that property and not to stray bytes in a free
  // record.
  const auto used = [](DatabaseRecord& r) {
    r.InUse = 1;
    r.IdentityKind = kIdentityKindGuid;
    r.IdentityLength = 16;
  };
  // The bad lengths lie on both sides of the right one: against ten whole records they are 100
  // bytes, one record less, one record more and one byte more. The field cases sit just past a
  // limit, and "widest fields" shows that the limits themselves are accepted.
  const ReadCase cases[] = {
      {"whole", [](auto image) { return image; }, DatabaseFileRead::Read},
      {"empty", [](auto) { return std::vector<std::uint8_t>(); }, DatabaseFileRead::Empty},
      {"truncated", [](auto image) { image.resize(100); return image; }, DatabaseFileRead::Corrupted},
      {"one record short", [](auto image) { image.resize(image.size() - kDatabaseRecordSize); return image; },
       DatabaseFileRead::Corrupted},
      {"oversized", [](auto image) { image.resize(image.size() + kDatabaseRecordSize); return image; },
       DatabaseFileRead::Corrupted},
      {"one byte more", [](auto image) { image.push_back(0); return image; }, DatabaseFileRead::Corrupted},
      {"in-use byte 2", [](auto image) { return With(image, [](DatabaseRecord& r) { r.InUse = 2; }); },
       DatabaseFileRead::Corrupted},
      {"free record with bytes", [](auto image) { return With(image, [](DatabaseRecord& r) { r.Payload[3] = 1; }); },
       DatabaseFileRead::Corrupted},
      {"unknown kind", [&](auto image) {
         // Kinds 0, 1 and 2 are in use for SID, secure id and GUID, so 3 is the first unknown one.
         return With(image, [&](DatabaseRecord& r) { used(r); r.IdentityKind = 3; }); },
       DatabaseFileRead::Corrupted},
      {"GUID of 15 bytes", [&](auto image) {
         // The length of a GUID is exact: 16 passes in the wildcard-free cases below, and 15 does
         // not.
         return With(image, [&](DatabaseRecord& r) { used(r); r.IdentityLength = 15; }); },
       DatabaseFileRead::Corrupted},
      {"secure id of 31 bytes", [&](auto image) {
         return With(image, [&](DatabaseRecord& r) { used(r); r.IdentityKind = 1; r.IdentityLength = 31; }); },
       DatabaseFileRead::Corrupted},
      {"SID of 29 bytes", [&](auto image) {
         // A SID may vary in length, but 28 bytes, as in Image(), is accepted and 29 is not,
         // although the fixture's identity field has room for more.
         return With(image, [&](DatabaseRecord& r) { used(r); r.IdentityKind = 0; r.IdentityLength = 29; }); },
       DatabaseFileRead::Corrupted},
      {"owner of 29 bytes", [&](auto image) {
         return With(image, [&](DatabaseRecord& r) { used(r); r.OwnerLength = 29; }); },
       DatabaseFileRead::Corrupted},
      {"five index elements", [&](auto image) {
         return With(image, [&](DatabaseRecord& r) { used(r); r.RecordIndexCount = 5; }); },
       DatabaseFileRead::Corrupted},
      {"template of 21 bytes", [&](auto image) {
         return With(image, [&](DatabaseRecord& r) { used(r); r.TemplateLength = 21; }); },
       DatabaseFileRead::Corrupted},
      {"payload of 255 bytes", [&](auto image) {
         // 255 is the largest value a byte holds, far beyond the 20 accepted below.
         return With(image, [&](DatabaseRecord& r) { used(r); r.PayloadLength = 255; }); },
       DatabaseFileRead::Corrupted},
      {"widest fields", [&](auto image) {
         return With(image, [&](DatabaseRecord& r) {
           used(r);
           r.OwnerLength = 28; r.RecordIndexCount = 4; r.TemplateLength = 20; r.PayloadLength = 20;
         }); },
       DatabaseFileRead::Read},
      {"wildcard record", [&](auto image) {
         // The kind and the identity length both stay 0, so a used record without identity bytes
         // is valid.
         return With(image, [&](DatabaseRecord& r) { r.InUse = 1; r.SubFactor = 3; }); },
       DatabaseFileRead::Read},
  };
  for (const ReadCase& c : cases) {
    const std::vector<std::uint8_t> bytes = c.make(Image(kSlots));
    Put(bytes);
    // The 0xAA filling proves that the read writes the buffer on each outcome: with the file's
    // bytes on success, and with zeros when the file is empty or corrupted, so no half-read record
    // reaches the caller.
    std::vector<std::uint8_t> records(kSlots * kDatabaseRecordSize, 0xAA);
    EXPECT_EQ(ReadDatabaseFile(kPath, records), c.outcome) << c.name;
    if (c.outcome == DatabaseFileRead::Read)
      EXPECT_EQ(records, bytes) << c.name;
    else
      EXPECT_EQ(records, std::vector<std::uint8_t>(records.size(), 0)) << c.name;
  }
}

TEST_F(StorageFile, ReadOfNothingOrAFolderIsMissing) {
  std::vector<std::uint8_t> records(kSlots * kDatabaseRecordSize);
  EXPECT_EQ(ReadDatabaseFile(kPath, records), DatabaseFileRead::Missing);
  // This makes a folder with the very name of the database file.
  std::filesystem::create_directories(NativeFile());
  EXPECT_EQ(ReadDatabaseFile(kPath, records), DatabaseFileRead::Missing);
}

TEST_F(StorageFile, ReadFailingMidwayIsCorrupted) {
  Put(Image(kSlots));
  // The file on disk is sound, so the outcome comes from the failed call alone. A file that exists
  // but cannot be read counts as corrupted, not as missing.
  faults::Arm("ReadFile", {.value = ERROR_GEN_FAILURE});
  std::vector<std::uint8_t> records(kSlots * kDatabaseRecordSize);
  EXPECT_EQ(ReadDatabaseFile(kPath, records), DatabaseFileRead::Corrupted);
}

TEST_F(StorageFile, RewriteReplacesTheFileWholeAndOwnerOnly) {
  // The old content is 37 bytes of another value, so any remainder of it would show in the
  // comparison.
  Put(std::vector<std::uint8_t>(37, 0x55));
  const std::vector<std::uint8_t> image = Image(kSlots);
  EXPECT_EQ(RewriteDatabaseFile(kPath, image), ERROR_SUCCESS);
  EXPECT_EQ(Contents(), std::string(image.begin(), image.end()));
  struct stat status {};
  ASSERT_EQ(::stat(NativeFile().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0077, 0u);
  EXPECT_FALSE(std::filesystem::exists(Native() / "unit.dat.tmp"));
}

// The new image is all zeros while the old one has a used first record, so even a partly replaced
// file would differ. The caller gets the error of the failed step unchanged.
TEST_F(StorageFile, AFailedStepKeepsTheOldFileAndReportsIt) {
  const char* const steps[] = {"CreateFileA", "WriteFile", "FlushFileBuffers", "MoveFileExW",
                               "ConvertStringSecurityDescriptorToSecurityDescriptorW"};
  const std::vector<std::uint8_t> old = Image(kSlots);
  for (const char* step : steps) {
    Put(old);
    faults::Arm(step, {.value = ERROR_GEN_FAILURE});
    EXPECT_EQ(RewriteDatabaseFile(kPath, std::vector<std::uint8_t>(old.size(), 0)), ERROR_GEN_FAILURE) << step;
    // The fault has to be gone before the next round, or a later step would be hidden behind an
    // earlier one.
    faults::DisarmAll();
    EXPECT_EQ(Contents(), std::string(old.begin(), old.end())) << step;
    EXPECT_FALSE(std::filesystem::exists(Native() / "unit.dat.tmp")) << step;
  }
}

TEST_F(StorageFile, CreateNewNeverReplacesWhatIsThere) {
  const std::vector<std::uint8_t> old = Image(kSlots);
  Put(old);
  // The false forbids replacing a file. The same call succeeds once the file has been removed.
  EXPECT_EQ(RewriteDatabaseFile(kPath, std::vector<std::uint8_t>(old.size(), 0), false), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Contents(), std::string(old.begin(), old.end()));
  std::filesystem::remove(NativeFile());
  EXPECT_EQ(RewriteDatabaseFile(kPath, old, false), ERROR_SUCCESS);
  EXPECT_EQ(Contents(), std::string(old.begin(), old.end()));
}

TEST_F(StorageFile, AProcessKilledBeforeTheRenameLeavesTheOldFile) {
  const std::vector<std::uint8_t> old = Image(kSlots);
  Put(old);
  // The child writes and flushes the new image, then dies where the rename would follow.
  EXPECT_EXIT(
      {
        faults::Arm("MoveFileExW", {.value = ERROR_GEN_FAILURE});
        faults::Arm("DeleteFileW", {.value = ERROR_GEN_FAILURE});
        RewriteDatabaseFile(kPath, std::vector<std::uint8_t>(old.size(), 0));
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The body above runs in a child process, so its armed faults do not reach this one. Failing the
  // delete as well keeps the child from tidying up, which leaves the temporary file just as a kill
  // would.
  ASSERT_TRUE(std::filesystem::exists(Native() / "unit.dat.tmp"));
  std::vector<std::uint8_t> records(old.size());
  // The read takes unit.dat alone and pays no heed to the temporary file beside it.
  EXPECT_EQ(ReadDatabaseFile(kPath, records), DatabaseFileRead::Read);
  EXPECT_EQ(records, old);
  // The next rewrite goes through the left-over temporary file as if it were new.
  EXPECT_EQ(RewriteDatabaseFile(kPath, std::vector<std::uint8_t>(old.size(), 0)), ERROR_SUCCESS);
  EXPECT_EQ(Contents(), std::string(old.size(), '\0'));
  EXPECT_FALSE(std::filesystem::exists(Native() / "unit.dat.tmp"));
}

TEST_F(StorageFile, PathQueries) {
  EXPECT_TRUE(HoldingFolderExists(kPath));
  // Only the folder part is looked up, so "other" need not exist, and backslashes work like
  // slashes. A bare name has no folder part and gives false.
  EXPECT_TRUE(HoldingFolderExists(u"C:\\db\\other"));
  EXPECT_FALSE(HoldingFolderExists(u"C:/nofolder/unit.dat"));
  EXPECT_FALSE(HoldingFolderExists(u"unit.dat"));
  EXPECT_EQ(QueryPathKind(kPath), PathKind::Absent);
  Put({1});
  EXPECT_EQ(QueryPathKind(kPath), PathKind::File);
  EXPECT_EQ(QueryPathKind(u"C:/db"), PathKind::Folder);
}

}  // namespace
}  // namespace ferrowyn::storage
