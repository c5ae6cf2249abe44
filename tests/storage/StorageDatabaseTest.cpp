// The database members against the driver on the bridge: Attach, CreateDatabase,
// OpenDatabase with its reconciliation, EraseDatabase, GetDatabaseSize, and the files and
// table reads that must cost no template.
#include <sys/stat.h>

#include <cstring>

#include "adapter/storage/StorageContext.h"
#include "platform/base/Faults.h"
#include "platform/win32/FileSystem.h"
#include "tests/storage/StorageFixture.h"

namespace storage_test {
namespace {

using ferrowyn::sim::Fault;

using Database = OnEachDevice;

// Serves only as the error that an armed MoveFileExW fails with, in the test of a failed rewrite.
constexpr DWORD kDiskFull = 112;  // ERROR_DISK_FULL

// Every expected size follows from the slot count. With 10 slots the records take 10 * 124 = 1240
// bytes, and the template table takes 520 bytes on a host-bound device and 350 on a plain one.
TEST_P(Database, AttachTakesTheDeviceShape) {
  ASSERT_EQ(Attach(), S_OK);
  const StorageContext& c = *pipeline_.StorageContext;
  EXPECT_EQ(c.SlotCount, Kind().slots);
  EXPECT_EQ(c.HostBinding, Kind().hostBound ? 1u : 0u);
  EXPECT_EQ(c.TemplateTableSize, Kind().slots * (Kind().hostBound ? 52u : 35u));
  EXPECT_EQ(c.RecordsSize, Kind().slots * 124u);
  if (Kind().hostBound) EXPECT_EQ(0, std::memcmp(c.HostId, kMachineHostId.data(), 16));
  // The context of the first attach is still in place, so a second one is refused. TearDown
  // detaches the first.
  EXPECT_EQ(Attach(), WINBIO_E_INVALID_DEVICE_STATE);
}

// Both templates are on the device before the attach, so whatever is missing afterwards was
// removed by the create.
TEST_P(Database, CreateWritesFreeRecordsAndPurgesOnlyThisHostsTemplates) {
  PutTemplate(1, Sid(1), 1);
  PutTemplate(3, Sid(2), 2, kOtherHostId);
  ASSERT_EQ(Attach(), S_OK);
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(FileBytes(), Bytes(Kind().slots * 124u, 0));
  struct stat status {};
  ASSERT_EQ(::stat(file_.c_str(), &status), 0);
  // The mask 0077 covers the group and other permission bits, and none of them may be set.
  EXPECT_EQ(status.st_mode & 0077, 0u) << "the database is the owner's alone";
  // Without host binding a new database means an empty device; with it, this host's part.
  EXPECT_EQ(UsedSlots(), Kind().hostBound ? std::vector<std::uint8_t>{3} : std::vector<std::uint8_t>{});

  // The purge above emptied slot 1, so it is filled again to show that a refused create leaves it
  // alone. It is the lowest used slot on both kinds of device, which is why front() is enough.
  WriteFileBytes(Bytes(Kind().slots * 124u, 0));
  PutTemplate(1, Sid(1), 1);
  EXPECT_EQ(Create(), WINBIO_E_DATABASE_ALREADY_EXISTS);
  EXPECT_EQ(UsedSlots().front(), 1) << "an existing database is never purged";
}

// A record and a template pair up by identity and sub-factor, not by position: on a plain device
// record 5 pairs with slot 6, while slot 5 holds an identity that has no record. Records not set
// here stay zeroed, which makes them free.
TEST_P(Database, OpenReconcilesFileAndDevice) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  std::vector<DatabaseRecord> records(Kind().slots);
  records[0] = RecordFor(Sid(1), 1);        // backed by slot 0: kept
  records[1] = RecordFor(SecureId(9), 2);   // no template: cleared
  records[2] = RecordFor(Guid(3), 3);       // slot 4 differs in the sub-factor: both go
  records[5] = RecordFor(SecureId(7), 6);   // backed by another host's template only
  WriteFileBytes(ImageOf(records));
  PutTemplate(0, Sid(1), 1);
  PutTemplate(4, Guid(3), 4);
  PutTemplate(5, Sid(4), 1);               // no record: deleted
  PutTemplate(6, SecureId(7), 6, kOtherHostId);

  ASSERT_EQ(Open(), S_OK);
  const std::vector<DatabaseRecord> after = FileRecords();
  ASSERT_EQ(after.size(), Kind().slots);
  // Another host's template is neither paired nor deleted on a host-bound device, so the
  // record it alone matches goes; on a plain device every template counts as this host's.
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Record 5 is the one that depends on the device. Slot 6 carries the other host's id, so it
    // backs the record only where host ids play no part.
    const bool kept = i == 0 || (i == 5 && !Kind().hostBound);
    if (kept)
      EXPECT_EQ(0, std::memcmp(&after[i], &records[i], sizeof(DatabaseRecord))) << "record " << i;
    else
      EXPECT_EQ(after[i].InUse, 0) << "record " << i;
  }
  // The slots come out alike on both kinds for different reasons: slot 6 survives on a plain
  // device because record 5 matches it, and on a host-bound one because it belongs to another
  // host.
  EXPECT_EQ(UsedSlots(), (std::vector<std::uint8_t>{0, 6}));
}

struct DamageCase {
  // The image goes in and comes out by value, so each case starts from the same undamaged bytes.
  const char* name;
  std::function<Bytes(Bytes)> damage;
};

TEST_P(Database, ADamagedFileFailsTheOpenAndCostsNoTemplate) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  std::vector<DatabaseRecord> records(Kind().slots);
  records[0] = RecordFor(Sid(1), 1);
  records[1] = RecordFor(SecureId(2), 2);
  const Bytes whole = ImageOf(records);
  PutTemplate(0, Sid(1), 1);
  PutTemplate(1, SecureId(2), 2);
  PutTemplate(2, Sid(3), 3);  // an orphan: an open that trusted the file would delete it
  // With 10 slots the whole image is 1240 bytes, and the length cases give 100, 1116, 0 and 1364.
  // The others keep the length and spoil one byte: offset 82 is the template length of record 0,
  // 124 + 3 the identity length of record 1, and 124 * 3 = 372 the in-use byte of record 3.
  const DamageCase cases[] = {
      {"truncated", [](Bytes b) { b.resize(100); return b; }},
      {"one record short", [](Bytes b) { b.resize(b.size() - 124); return b; }},
      {"empty", [](Bytes) { return Bytes(); }},
      {"oversized", [](Bytes b) { b.resize(b.size() + 124); return b; }},
      {"template length 21", [](Bytes b) { b[82] = 21; return b; }},
      {"identity length 40", [](Bytes b) { b[124 + 3] = 40; return b; }},
      {"in-use byte 7", [](Bytes b) { b[124 * 3] = 7; return b; }},
  };
  for (const DamageCase& c : cases) {
    const Bytes damaged = c.damage(whole);
    WriteFileBytes(damaged);
    // Clearing the log for each case makes DeletesSent() count this open alone.
    bridge_->ClearLog();
    EXPECT_EQ(Open(), WINBIO_E_DATABASE_CORRUPTED) << c.name;
    EXPECT_EQ(DeletesSent(), 0u) << c.name;
    EXPECT_EQ(UsedSlots(), (std::vector<std::uint8_t>{0, 1, 2})) << c.name;
    EXPECT_EQ(FileBytes(), damaged) << c.name << ": nothing rewritten";
  }
}

// The single template carries the other host's id. A host-bound device therefore holds nothing of
// this host and the empty file is taken as new, while a plain device counts the template as its
// own and the empty file as a loss of records.
TEST_P(Database, AnEmptyFileIsFreeRecordsOnlyWhileNoTemplateIsThisHosts) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  PutTemplate(2, Sid(3), 3, kOtherHostId);
  // This cuts the file made by BringUpDatabase to zero bytes. It still exists, so the open meets
  // an empty file and not a missing one.
  WriteFileBytes({});
  const HRESULT opened = Open();
  if (Kind().hostBound) {
    EXPECT_EQ(opened, S_OK);
    EXPECT_EQ(FileBytes(), Bytes(Kind().slots * 124u, 0)) << "rewritten whole";
    EXPECT_EQ(UsedSlots(), std::vector<std::uint8_t>{2});
  } else {
    EXPECT_EQ(opened, WINBIO_E_DATABASE_CORRUPTED);
    EXPECT_EQ(UsedSlots(), std::vector<std::uint8_t>{2});
  }
}

// Slot 1 has no record, so a reconciliation would delete it. That it stays, with the file
// unchanged, shows that the open skipped the whole step and still succeeded.
TEST_P(Database, ATableNotReadWholeReconcilesNothing) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  std::vector<DatabaseRecord> records(Kind().slots);
  records[0] = RecordFor(Sid(1), 1);
  records[3] = RecordFor(Sid(4), 4);
  const Bytes image = ImageOf(records);
  WriteFileBytes(image);
  PutTemplate(0, Sid(1), 1);
  PutTemplate(1, Sid(2), 2);
  PutTemplate(3, Sid(4), 4);
  // Both faults hit the same command, one by cutting the reply short and the other by a failed
  // status. The open has to treat them alike.
  const Fault faults[] = {Fault::ShortRead(35).AtCommand(0x45, 0x0E), Fault::FailedStatus(3).AtCommand(0x45, 0x0E)};
  for (const Fault& fault : faults) {
    bridge_->Inject(fault);
    EXPECT_EQ(Open(), S_OK);
    EXPECT_EQ(DeletesSent(), 0u);
    EXPECT_EQ(UsedSlots(), (std::vector<std::uint8_t>{0, 1, 3}));
    EXPECT_EQ(FileBytes(), image);
    // Without this the first fault could still be in force when the second is tried.
    bridge_->ClearFaults();
  }
}

TEST_P(Database, AFailedRewriteKeepsTheOldFile) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  std::vector<DatabaseRecord> records(Kind().slots);
  records[0] = RecordFor(Sid(1), 1);  // no template: the open would clear it
  const Bytes image = ImageOf(records);
  WriteFileBytes(image);
  // The move puts the finished temporary file in place of the old one. Failing it leaves the old
  // bytes untouched, and the open reports corruption although the file itself is sound.
  ferrowyn::faults::Arm("MoveFileExW", {.value = kDiskFull});
  EXPECT_EQ(Open(), WINBIO_E_DATABASE_CORRUPTED);
  EXPECT_EQ(FileBytes(), image);
  EXPECT_FALSE(std::filesystem::exists(file_.string() + ".tmp"));
}

TEST_P(Database, EraseNeedsTheDatabaseIdThenRemovesFileAndTemplates) {
  PutTemplate(1, Sid(1), 1);
  PutTemplate(3, Sid(2), 2, kOtherHostId);
  ASSERT_EQ(Attach(), S_OK);
  ASSERT_EQ(Create(), S_OK);
  // The create purged this host's template from slot 1, so it is put back for the erase to remove.
  PutTemplate(1, Sid(1), 1);
  // Windows does not delete a read-only file, so the erase has to get past the attribute.
  ASSERT_TRUE(SetFileAttributesW(kDatabasePath, FILE_ATTRIBUTE_READONLY));
  // Any GUID other than kDatabaseId would do here. The mismatch must be found before the file or a
  // template is touched.
  GUID other = kFormat;
  EXPECT_EQ(StorageAdapterEraseDatabase(&pipeline_, &other, kDatabasePath, u""), WINBIO_E_DATABASE_CORRUPTED);
  EXPECT_TRUE(std::filesystem::exists(file_));
  EXPECT_EQ(UsedSlots().front(), 1);
  GUID id = kDatabaseId;
  EXPECT_EQ(StorageAdapterEraseDatabase(&pipeline_, &id, kDatabasePath, u""), S_OK);
  EXPECT_FALSE(std::filesystem::exists(file_)) << "read-only or not";
  EXPECT_EQ(UsedSlots(), Kind().hostBound ? std::vector<std::uint8_t>{3} : std::vector<std::uint8_t>{});
  EXPECT_EQ(Open(), WINBIO_E_DATABASE_CANT_FIND);
}

// The records are written after the open and are still counted, so the size comes from the file
// and not from what the open saw. The last argument receives the used records, not the capacity: 2
// used and 8 free on a device with 10 slots.
TEST_P(Database, SizeCountsUsedAndFreeRecords) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  std::vector<DatabaseRecord> records(Kind().slots);
  records[2] = RecordFor(Sid(1), 1);
  records[7] = RecordFor(Guid(1), 3);
  WriteFileBytes(ImageOf(records));
  // Starting at 99 makes an output that was never written show up.
  SIZE_T available = 99, total = 99;
  ASSERT_EQ(StorageAdapterGetDatabaseSize(&pipeline_, &available, &total), S_OK);
  EXPECT_EQ(total, 2u);
  EXPECT_EQ(available + total, Kind().slots);
}

INSTANTIATE_ON_EACH_DEVICE(Database);

using DatabaseRules = StorageTest;

TEST_F(DatabaseRules, AttachFailsWhenTheDeviceShapeCannotBeRead) {
  // This value stands in for the client handle and was never opened. The failed attach must leave
  // no context, which also makes TearDown skip the detach.
  pipeline_.SensorHandle = reinterpret_cast<HANDLE>(0x7777);
  EXPECT_EQ(Attach(), WINBIO_E_DEVICE_FAILURE);
  EXPECT_EQ(pipeline_.StorageContext, nullptr);
}

TEST_F(DatabaseRules, PathAndArgumentRefusals) {
  GUID id = kDatabaseId, format = kFormat;
  // The folder test comes before the context test.
  EXPECT_EQ(StorageAdapterCreateDatabase(&pipeline_, &id, 8, &format, u"C:/none/db.dat", u"", 0, 0),
            WINBIO_E_DATABASE_CANT_CREATE);
  EXPECT_EQ(StorageAdapterCreateDatabase(&pipeline_, &id, 8, &format, kDatabasePath, u"", 0, 0),
            WINBIO_E_INVALID_DEVICE_STATE);
  // There is still no context at this point, so E_POINTER shows that the null argument is caught
  // before the context test.
  EXPECT_EQ(StorageAdapterCreateDatabase(&pipeline_, &id, 8, &format, kDatabasePath, nullptr, 0, 0), E_POINTER);
  ASSERT_EQ(Attach(), S_OK);
  EXPECT_EQ(StorageAdapterCreateDatabase(&pipeline_, &id, 8, &format, kDatabasePath, u"", 5, 0),
            WINBIO_E_DATABASE_CANT_CREATE)
      << "a record holds four index elements";
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_EQ(Open(), WINBIO_E_DATABASE_CANT_FIND);
  // A bare file name has no folder part, and the open refuses it with the create error and not
  // with the one for a missing file.
  EXPECT_EQ(StorageAdapterOpenDatabase(&pipeline_, &id, u"db.dat", u""), WINBIO_E_DATABASE_CANT_CREATE);
}

TEST_F(DatabaseRules, FixedMembers) {
  ASSERT_EQ(Attach(), S_OK);
  WINBIO_UUID format{};
  WINBIO_VERSION version{};
  EXPECT_EQ(StorageAdapterGetDataFormat(&pipeline_, &format, &version), S_OK);
  EXPECT_EQ(version.MajorVersion, 1u);
  EXPECT_EQ(version.MinorVersion, 3u);
  UCHAR send = 0, receive = 0;
  // The 9 is a marker: the call has to overwrite it with 0.
  SIZE_T received = 9;
  ULONG status = 9;
  EXPECT_EQ(StorageAdapterControlUnit(&pipeline_, IOCTL_MOC_GET_DEVICE_PARAMETERS, &send, 1, &receive, 1, &received,
                                      &status),
            S_OK);
  EXPECT_EQ(received, 0u);
  EXPECT_EQ(StorageAdapterControlUnit(&pipeline_, IOCTL_MOC_READ_TEMPLATES, &send, 1, &receive, 1, &received, &status),
            E_INVALIDARG);
  // The log was last cleared at the end of SetUp, so this covers the attach as well as the two
  // control calls.
  EXPECT_TRUE(Commands().empty()) << "nothing sent to the device";
  WINBIO_EXTENDED_STORAGE_INFO info{};
  EXPECT_EQ(StorageAdapterQueryExtendedInfo(&pipeline_, &info, 8), E_INVALIDARG) << "a short buffer is not overrun";
  EXPECT_EQ(StorageAdapterQueryExtendedInfo(&pipeline_, &info, sizeof info), S_OK);
  EXPECT_EQ(info.Factor, WINBIO_TYPE_FINGERPRINT);
  EXPECT_EQ(StorageAdapterNotifyPowerChange(&pipeline_, 18), S_OK);
  EXPECT_EQ(StorageAdapterNotifyPowerChange(&pipeline_, 7), E_INVALIDARG);
}

}  // namespace
}  // namespace storage_test
