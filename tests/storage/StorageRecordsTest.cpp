// The record members against the driver on the bridge: AddRecord with its duplicate and
// owner rules, every query form, the cursor to its end, DeleteRecord of one finger, one
// account and everything, and the field checks of what the service passes in.
#include <mbedtls/sha256.h>

#include <cstring>

#include "adapter/storage/StorageContext.h"
#include "platform/base/Faults.h"
#include "tests/storage/StorageFixture.h"

namespace storage_test {
namespace {

using ferrowyn::sim::Fault;

// Compares the type first and then just the union member that type selects, so leftover bytes
// elsewhere in the union can't make equal identities differ. For SIDs the sizes must match before
// the bytes are compared: a 24-byte SID and the 28-byte SID it begins are different identities.
bool SameIdentity(const WINBIO_IDENTITY& a, const WINBIO_IDENTITY& b) {
  if (a.Type != b.Type) return false;
  switch (a.Type) {
    case WINBIO_ID_TYPE_SID:
      return a.Value.AccountSid.Size == b.Value.AccountSid.Size &&
             std::memcmp(a.Value.AccountSid.Data, b.Value.AccountSid.Data, a.Value.AccountSid.Size) == 0;
    case WINBIO_ID_TYPE_GUID:
      return std::memcmp(&a.Value.TemplateGuid, &b.Value.TemplateGuid, sizeof(GUID)) == 0;
    default:
      return std::memcmp(a.Value.SecureId, b.Value.SecureId, 32) == 0;
  }
}

// Counts records whose InUse is exactly 1. The file keeps its free records too, so the size of the
// vector says nothing about how many are taken.
std::size_t UsedRecords(const std::vector<DatabaseRecord>& records) {
  std::size_t used = 0;
  for (const DatabaseRecord& r : records) used += r.InUse == 1 ? 1 : 0;
  return used;
}

using Records = OnEachDevice;

TEST_P(Records, EveryQueryFormFindsWhatWasAdded) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  // The database is still empty, so the miss is expected; the query is run for what it leaves
  // behind, and has to come before the secure record is added.
  EXPECT_EQ(Query(Sid(9), 4), WINBIO_E_DATABASE_NO_RESULTS);  // the owner of the next secure record
  ASSERT_EQ(Add(Sid(1), 1, {0xAB, 0xCD}), S_OK);
  ASSERT_EQ(Add(Sid(1), 2), S_OK);
  ASSERT_EQ(Add(Guid(3), 3), S_OK);
  ASSERT_EQ(Add(SecureId(4), 4), S_OK);
  EXPECT_EQ(UsedRecords(FileRecords()), 4u);
  EXPECT_TRUE(Commands().empty()) << "adding records sends nothing to the device";

  struct QueryCase {
    WINBIO_IDENTITY identity;
    UCHAR subFactor;
    std::vector<WINBIO_IDENTITY> found;
  };
  // Each found list is in the order of the Add calls, since the walk is compared position by
  // position. A wildcard with any sub-factor gives three of the four records; the same wildcard
  // with sub-factor 4 does give the secure one.
  const QueryCase cases[] = {
      {Wildcard(), WINBIO_SUBTYPE_ANY, {Sid(1), Sid(1), Guid(3)}},  // secure records left out
      {Sid(1), WINBIO_SUBTYPE_ANY, {Sid(1), Sid(1)}},
      {Sid(1), 2, {Sid(1)}},
      {Sid(1), 3, {}},
      {Sid(1, 24), WINBIO_SUBTYPE_ANY, {}},  // a prefix of the SID is another SID
      {Guid(3), 3, {Guid(3)}},
      {SecureId(4), WINBIO_SUBTYPE_ANY, {SecureId(4)}},
      {Wildcard(), 4, {SecureId(4)}},
  };
  for (const QueryCase& c : cases) {
    const HRESULT result = Query(c.identity, c.subFactor);
    EXPECT_EQ(result, c.found.empty() ? WINBIO_E_DATABASE_NO_RESULTS : S_OK);
    // The walk is made after a miss as well: the query for sub-factor 3 follows one with a hit,
    // and must leave no records of that earlier result behind.
    const std::vector<WINBIO_IDENTITY> walked = Walk();
    ASSERT_EQ(walked.size(), c.found.size()) << "query of type " << c.identity.Type << ", sub-factor "
                                             << int{c.subFactor};
    for (std::size_t i = 0; i < walked.size(); ++i) EXPECT_TRUE(SameIdentity(walked[i], c.found[i]));
  }

  // A query by content with any sub-factor counts all four records, the secure one included,
  // unlike the wildcard query above.
  EXPECT_EQ(StorageAdapterQueryByContent(&pipeline_, WINBIO_SUBTYPE_ANY, nullptr, 0), S_OK);
  SIZE_T count = 0;
  EXPECT_EQ(StorageAdapterGetRecordCount(&pipeline_, &count), S_OK);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(StorageAdapterQueryByContent(&pipeline_, 5, nullptr, 0), WINBIO_E_DATABASE_NO_RESULTS);
  // After a miss the count is reported as an error, not as S_OK with a count of 0.
  EXPECT_EQ(StorageAdapterGetRecordCount(&pipeline_, &count), WINBIO_E_DATABASE_NO_RESULTS);
}

TEST_P(Records, TheCursorWalksToItsEndAndNoFurther) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  ASSERT_EQ(Add(Sid(1), 1, {1, 2, 3}), S_OK);
  ASSERT_EQ(Add(Sid(2), 1), S_OK);
  ASSERT_EQ(Query(Wildcard(), 1), S_OK);
  ASSERT_EQ(StorageAdapterFirstRecord(&pipeline_), S_OK);
  WINBIO_STORAGE_RECORD record{};
  ASSERT_EQ(StorageAdapterGetCurrentRecord(&pipeline_, &record), S_OK);
  EXPECT_TRUE(SameIdentity(*record.Identity, Sid(1)));
  EXPECT_EQ(record.SubFactor, 1);
  ASSERT_EQ(record.PayloadBlobSize, 3u);
  EXPECT_EQ(Bytes(record.PayloadBlob, record.PayloadBlob + 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(record.TemplateBlob, nullptr);
  // Two records match. The first step lands on Sid(2), the second leaves the result, and the third
  // shows that stepping again from past the end gives the same answer.
  EXPECT_EQ(StorageAdapterNextRecord(&pipeline_), S_OK);
  EXPECT_EQ(StorageAdapterNextRecord(&pipeline_), WINBIO_E_DATABASE_NO_MORE_RECORDS);
  EXPECT_EQ(StorageAdapterNextRecord(&pipeline_), WINBIO_E_DATABASE_NO_MORE_RECORDS);
  EXPECT_EQ(StorageAdapterGetCurrentRecord(&pipeline_, &record), WINBIO_E_DATABASE_NO_MORE_RECORDS)
      << "past the end there is nothing to read";
  // Going back to the first record makes the result readable again without a new query.
  ASSERT_EQ(StorageAdapterFirstRecord(&pipeline_), S_OK);
  EXPECT_EQ(StorageAdapterGetCurrentRecord(&pipeline_, &record), S_OK);

  // A record deleted since the query is not handed out as an empty one.
  ASSERT_EQ(Delete(Sid(1), 1), S_OK);
  // The cursor still stands on the first entry of the result, which is the record just deleted, so
  // the deletion doesn't shift the result onto Sid(2).
  EXPECT_EQ(StorageAdapterGetCurrentRecord(&pipeline_, &record), WINBIO_E_DATABASE_NO_SUCH_RECORD);
  // Clearing the context drops the query result itself, so even the first record can't be reached
  // until another query is made.
  ASSERT_EQ(StorageAdapterClearContext(&pipeline_), S_OK);
  EXPECT_EQ(StorageAdapterFirstRecord(&pipeline_), WINBIO_E_DATABASE_NO_RESULTS);
}

TEST_P(Records, DuplicatesAndAFullDatabase) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  ASSERT_EQ(Add(Sid(1), 1), S_OK);
  EXPECT_EQ(Add(Sid(1), 1), WINBIO_E_DUPLICATE_ENROLLMENT);
  // Any sub-factor collides with whichever finger the account already has, here finger 1.
  EXPECT_EQ(Add(Sid(1), WINBIO_SUBTYPE_ANY), WINBIO_E_DUPLICATE_ENROLLMENT);
  EXPECT_EQ(Add(Sid(1), 2), S_OK) << "another finger of the same account";
  EXPECT_EQ(Add(Sid(1, 20), 1), S_OK) << "a shorter SID is another account";
  EXPECT_EQ(Add(Wildcard(), 1), S_OK) << "a wildcard is never a duplicate";
  while (UsedRecords(FileRecords()) < Kind().slots) ASSERT_EQ(Add(Wildcard(), 7), S_OK);
  // This account and finger are new, so the refusal can come from the lack of a free record and
  // not from the duplicate rule.
  EXPECT_EQ(Add(Sid(5), 5), WINBIO_E_DATABASE_FULL);
  const std::vector<DatabaseRecord> records = FileRecords();
  // Records are filled from the lowest free one: Sid(1) with fingers 1 and 2 takes records 0 and
  // 1, the 20-byte SID takes 2 and the first wildcard takes 3. The two refused duplicates used
  // none.
  const DatabaseRecord& wildcard = records[3];
  EXPECT_EQ(wildcard.IdentityKind, 0);
  EXPECT_EQ(wildcard.IdentityLength, 0);
  EXPECT_EQ(wildcard.OwnerLength, 0);
}

TEST_P(Records, DeleteOneFingerOneAccountAndEverything) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  for (UCHAR finger : {1, 2, 3}) ASSERT_EQ(Add(Sid(1), finger), S_OK);
  ASSERT_EQ(Add(Sid(2), 1), S_OK);
  PutTemplate(0, Sid(1), 1);
  PutTemplate(1, Sid(1), 2);
  PutTemplate(2, Sid(1), 3);
  PutTemplate(3, Sid(2), 1);
  // Same account and finger as slot 3 but under another host's id, so the two slots differ in
  // nothing but the host.
  PutTemplate(4, Sid(2), 1, kOtherHostId);
  const std::uint8_t other = Kind().hostBound ? 4 : 3;  // what "everything" leaves

  EXPECT_EQ(Delete(Sid(1), 2), S_OK);
  // Slot 1 held finger 2. The other fingers of the account keep both their templates and their
  // records.
  EXPECT_EQ(UsedSlots(), (std::vector<std::uint8_t>{0, 2, 3, 4}));
  EXPECT_EQ(UsedRecords(FileRecords()), 3u);
  EXPECT_EQ(Delete(Sid(1), 2), WINBIO_E_DATABASE_NO_SUCH_RECORD);

  EXPECT_EQ(Delete(Sid(1), WINBIO_SUBTYPE_ANY), S_OK);
  // Any sub-factor takes the account's remaining slots 0 and 2 and leaves both slots of Sid(2),
  // whichever host they belong to.
  EXPECT_EQ(UsedSlots(), (std::vector<std::uint8_t>{3, 4}));
  EXPECT_EQ(UsedRecords(FileRecords()), 1u);

  EXPECT_EQ(Delete(Wildcard(), WINBIO_SUBTYPE_ANY), S_OK);
  // A record is 124 bytes, so a device of 10 slots would give 1240 zero bytes. Comparing the whole
  // content catches a deletion that merely resets InUse and leaves identities in the file.
  EXPECT_EQ(FileBytes(), Bytes(Kind().slots * 124u, 0)) << "every record free, written whole";
  if (Kind().hostBound)
    EXPECT_EQ(UsedSlots(), std::vector<std::uint8_t>{other}) << "another host's template stays";
  else
    EXPECT_TRUE(UsedSlots().empty());
  EXPECT_EQ(Open(), S_OK) << "the emptied database opens again";
}

TEST_P(Records, ADeletionWithoutRecordStillDeletesTheTemplate) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  PutTemplate(6, Guid(1), 2);
  // The status speaks of the missing record alone; the template in slot 6 is deleted all the same.
  // A caller can't read this error as "nothing was changed".
  EXPECT_EQ(Delete(Guid(1), 2), WINBIO_E_DATABASE_NO_SUCH_RECORD);
  EXPECT_TRUE(UsedSlots().empty());
}

TEST_P(Records, AFailedDeletionIsReportedAndTheFileKept) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  ASSERT_EQ(Add(Sid(1), 1), S_OK);
  PutTemplate(0, Sid(1), 1);
  const Bytes before = FileBytes();
  // The fault is injected after the set-up, so it meets the deletion. It has to be used up by that
  // one attempt, because the second Delete below is expected to succeed.
  bridge_->Inject(Fault::FailedStatus(2).AtCommand(0x05, 0x0F));
  const HRESULT result = Delete(Sid(1), 1);
  // The cast matters: HRESULT is signed, and shifting a negative one would fill the top with ones
  // and give 0xFFFFEF01. Only the upper 16 bits are fixed here; the lower ones are left open.
  EXPECT_EQ(static_cast<ULONG>(result) >> 16, 0xEF01u);
  EXPECT_EQ(FileBytes(), before) << "the record stays until the device confirms the deletion";
  EXPECT_EQ(Delete(Sid(1), 1), S_OK) << "the next attempt works on the file as it is";
  EXPECT_EQ(UsedRecords(FileRecords()), 0u);
  EXPECT_TRUE(UsedSlots().empty());
}

TEST_P(Records, ASecondDeletionReadsTheTableAgain) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  ASSERT_EQ(Add(Sid(1), 1), S_OK);
  ASSERT_EQ(Add(Sid(1), 2), S_OK);
  PutTemplate(0, Sid(1), 1);
  PutTemplate(1, Sid(1), 2);
  ASSERT_EQ(Delete(Sid(1), 1), S_OK);
  // Someone else enrols in the slot just freed before the next deletion of the account.
  PutTemplate(0, Sid(3), 1);
  // A slot list remembered from the first deletion would still name slot 0 for Sid(1) and would
  // wipe the template of Sid(3). Read afresh, the table gives slot 1 alone.
  ASSERT_EQ(Delete(Sid(1), WINBIO_SUBTYPE_ANY), S_OK);
  EXPECT_EQ(UsedSlots(), std::vector<std::uint8_t>{0});
  EXPECT_EQ(Slots()[0].identity, FieldOf(Sid(3)));
}

TEST_P(Records, TheOwnersEarlierEnrolmentOfAFingerIsReplaced) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  ASSERT_EQ(Query(Sid(7), 1), WINBIO_E_DATABASE_NO_RESULTS);  // remembers the owner
  ASSERT_EQ(Add(SecureId(0x40), 1), S_OK);
  PutTemplate(2, SecureId(0x40), 1);               // the chip commit that followed
  PutTemplate(5, SecureId(0x40), 1, kOtherHostId);  // the same on another host
  ASSERT_EQ(Add(SecureId(0x60), 2), S_OK) << "another finger: kept";

  // The owner remembered from the query at the top still holds after two additions. Finger 1 of
  // that owner is in record 0, so this addition takes the place of 0x40 there, while 0x60 in
  // record 1 is finger 2 and stays: two records in use, not three.
  ASSERT_EQ(Add(SecureId(0x80), 1), S_OK);
  const std::vector<DatabaseRecord> records = FileRecords();
  EXPECT_EQ(UsedRecords(records), 2u);
  const DatabaseRecord& replaced = records[0];  // the lowest free record: the replaced one
  EXPECT_EQ(0, std::memcmp(replaced.Identity, FieldOf(SecureId(0x80)).data(), 32));
  // The secure record carries its owner's full 28-byte SID beside the identifier. That is what
  // ties two different secure identifiers to one account.
  EXPECT_EQ(replaced.OwnerLength, 28);
  EXPECT_EQ(0, std::memcmp(replaced.Owner, Sid(7).Value.AccountSid.Data, 28));
  if (Kind().hostBound)
    EXPECT_EQ(UsedSlots(), std::vector<std::uint8_t>{5}) << "another host's template is not this owner's to replace";
  else
    EXPECT_TRUE(UsedSlots().empty());

  // After Activate no owner is remembered: nothing is replaced, the same finger adds a record.
  ASSERT_EQ(StorageAdapterActivate(&pipeline_), S_OK);
  // Slot 3 is bait: it matches the stored record for finger 1, so a replacement made without a
  // remembered owner would empty it.
  PutTemplate(3, SecureId(0x80), 1);
  ASSERT_EQ(Add(SecureId(0x90), 1), S_OK);
  EXPECT_EQ(UsedRecords(FileRecords()), 3u);
  EXPECT_EQ(Slots()[3].inUse, 1);
}

TEST_P(Records, AReplacementThatCannotBeWrittenDeletesNothing) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  ASSERT_EQ(Query(Sid(7), 1), WINBIO_E_DATABASE_NO_RESULTS);
  ASSERT_EQ(Add(SecureId(0x40), 1), S_OK);
  PutTemplate(2, SecureId(0x40), 1);
  const Bytes before = FileBytes();
  // Armed just before the addition, so the earlier record is written normally. With the write
  // failing, slot 2 must still be in use, which fixes the order of a replacement: first the file,
  // then the device. A plain deletion goes the other way and keeps its record until the device has
  // confirmed.
  ferrowyn::faults::Arm("WriteFile", {.value = 112});
  EXPECT_EQ(Add(SecureId(0x80), 1), WINBIO_E_DATABASE_CORRUPTED);
  // Has to come before the retry at the end, whose write must succeed.
  ferrowyn::faults::DisarmAll();
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(UsedSlots(), std::vector<std::uint8_t>{2}) << "the earlier enrolment is kept";
  EXPECT_EQ(Add(SecureId(0x80), 1), S_OK) << "once the disk takes it, the replacement goes through";
  EXPECT_TRUE(UsedSlots().empty());
}

TEST_P(Records, ALookupNeverDeletes) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  ASSERT_EQ(Query(Sid(7), 1), WINBIO_E_DATABASE_NO_RESULTS);
  ASSERT_EQ(Add(SecureId(0x40), 1), S_OK);
  ASSERT_EQ(Add(Sid(7), 2), S_OK);
  PutTemplate(2, SecureId(0x40), 1);
  PutTemplate(3, Sid(7), 2);
  // Any connect request that reaches the driver sets its connect flag, even a refused one.
  Send(IOCTL_MOC_CONNECT_SECURE, Bytes(8, 0));
  ASSERT_EQ(StorageAdapterActivate(&pipeline_), S_OK);
  const Bytes before = FileBytes();
  // Empties the log so that DeletesSent counts what the query causes and nothing from the set-up.
  bridge_->ClearLog();
  // Finger 2 of this account is in the file, so the miss comes from hiding, not from absence.
  // Sid(7) also owns the secure record 0x40; neither fact may lead the query to clean up records
  // or templates.
  EXPECT_EQ(Query(Sid(7), 2), WINBIO_E_DATABASE_NO_RESULTS) << "SID records hidden once a connect was asked for";
  EXPECT_EQ(DeletesSent(), 0u);
  EXPECT_EQ(UsedSlots(), (std::vector<std::uint8_t>{2, 3}));
  EXPECT_EQ(FileBytes(), before);
}

INSTANTIATE_ON_EACH_DEVICE(Records);

// Runs on one fixed device kind instead of each device, because the expectations below hold where
// identifiers are kept as digests.
class HashedRecords : public StorageTest {
 protected:
  DeviceKind Kind() const override { return {false, 10, true}; }
};

TEST_F(HashedRecords, SecureIdentifiersAreStoredAsTheirDigest) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  const WINBIO_IDENTITY id = SecureId(0x11);
  ASSERT_EQ(Add(id, 3), S_OK);
  UCHAR digest[32];
  // The last argument 0 selects SHA-256; 1 would give SHA-224.
  ASSERT_EQ(mbedtls_sha256(id.Value.SecureId, 32, digest, 0), 0);
  const std::vector<DatabaseRecord> records = FileRecords();
  EXPECT_EQ(0, std::memcmp(records[0].Identity, digest, 32));

  // A lookup by content has no identifier to hand out for the digest.
  WINBIO_STORAGE_RECORD record{};
  ASSERT_EQ(StorageAdapterQueryByContent(&pipeline_, 3, nullptr, 0), S_OK);
  // The query itself succeeds, as the record matches; the failure comes when the record is read.
  EXPECT_EQ(StorageAdapterGetCurrentRecord(&pipeline_, &record), WINBIO_E_CANCELED);

  // Querying by the identifier gives the adapter the raw value, which it can then return in place
  // of the stored digest.
  ASSERT_EQ(Query(id, 3), S_OK);
  ASSERT_EQ(StorageAdapterFirstRecord(&pipeline_), S_OK);
  ASSERT_EQ(StorageAdapterGetCurrentRecord(&pipeline_, &record), S_OK);
  EXPECT_TRUE(SameIdentity(*record.Identity, id)) << "handed out raw, as it was asked for";

  // The device shows the digest too, so an open pairs the two.
  bridge_->UpdateState([&](ferrowyn::sim::BridgeState& state) {
    state.slots[4] = {};
    state.slots[4].inUse = 1;
    state.slots[4].identityKind = 1;
    state.slots[4].subFactor = 3;
    // The simulated slot is given the raw identifier while the file holds its digest. A comparison
    // of the two as they stand would not match.
    std::memcpy(state.slots[4].identity.data(), id.Value.SecureId, 32);
  });
  ASSERT_EQ(Open(), S_OK);
  EXPECT_EQ(UsedRecords(FileRecords()), 1u);
  EXPECT_EQ(UsedSlots(), std::vector<std::uint8_t>{4});
}

using RecordRules = StorageTest;

TEST_F(RecordRules, WhatTheRecordCannotHoldIsRefused) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  // One byte more than the 20 a blob may have; the last case passes the same buffer with size 20
  // to show that the limit itself is accepted.
  UCHAR blob[21] = {};
  ULONG index[1] = {7};
  struct Case {
    const char* name;
    WINBIO_IDENTITY identity;
    PUCHAR templateBlob;
    SIZE_T templateSize;
    PUCHAR payloadBlob;
    SIZE_T payloadSize;
    PULONG indexVector;
    SIZE_T indexCount;
    HRESULT result;
  };
  WINBIO_IDENTITY badWildcard = Wildcard();
  badWildcard.Value.Wildcard = 1;
  WINBIO_IDENTITY badType = Sid(1);
  // The value stays that of a valid SID, so the type is the one thing wrong.
  badType.Type = 5;
  // Each refused case breaks a single field. The accepted one stands last because all cases use
  // sub-factor 1: once it has stored Sid(1), a further valid addition of Sid(1) would be a
  // duplicate.
  const Case cases[] = {
      {"SID of 0 bytes", Sid(1, 0), nullptr, 0, nullptr, 0, nullptr, 0, E_INVALIDARG},
      {"SID of 29 bytes", Sid(1, 29), nullptr, 0, nullptr, 0, nullptr, 0, E_INVALIDARG},
      {"SID of 68 bytes", Sid(1, 68), nullptr, 0, nullptr, 0, nullptr, 0, E_INVALIDARG},
      {"wildcard of another value", badWildcard, nullptr, 0, nullptr, 0, nullptr, 0, E_INVALIDARG},
      {"unknown type", badType, nullptr, 0, nullptr, 0, nullptr, 0, E_INVALIDARG},
      {"template of 21 bytes", Sid(1), blob, 21, nullptr, 0, nullptr, 0, E_INVALIDARG},
      {"payload of 21 bytes", Sid(1), nullptr, 0, blob, 21, nullptr, 0, E_INVALIDARG},
      {"template size without blob", Sid(1), nullptr, 4, nullptr, 0, nullptr, 0, E_INVALIDARG},
      {"payload size without blob", Sid(1), nullptr, 0, nullptr, 4, nullptr, 0, E_INVALIDARG},
      {"index vector of another length", Sid(1), nullptr, 0, nullptr, 0, index, 1, WINBIO_E_DATABASE_BAD_INDEX_VECTOR},
      {"widest blobs", Sid(1), blob, 20, blob, 20, nullptr, 0, S_OK},
  };
  for (const Case& c : cases) {
    // The record takes a pointer to a modifiable identity, and the case is const, so it gets a
    // copy.
    WINBIO_IDENTITY identity = c.identity;
    WINBIO_STORAGE_RECORD record{&identity, 1, c.indexVector, c.indexCount, c.templateBlob, c.templateSize,
                                 c.payloadBlob, c.payloadSize};
    const Bytes before = FileBytes();
    EXPECT_EQ(StorageAdapterAddRecord(&pipeline_, &record), c.result) << c.name;
    if (FAILED(c.result)) EXPECT_EQ(FileBytes(), before) << c.name;
  }
}

TEST_F(RecordRules, ShortOrEmptySidsNeverMatchOthersByPrefix) {
  ASSERT_NO_FATAL_FAILURE(BringUpDatabase());
  ASSERT_EQ(Add(Sid(1), 1), S_OK);
  PutTemplate(0, Sid(1), 1);
  // A comparison over 0 bytes matches anything, so an empty SID taken at its word would delete
  // every account's records. It is refused before any matching.
  EXPECT_EQ(Delete(Sid(1, 0), WINBIO_SUBTYPE_ANY), E_INVALIDARG);
  // 12 bytes is an acceptable size, but the stored SID merely begins with them. Since a deletion
  // also removes templates that have no record, the slot check below matters as much as the
  // status.
  EXPECT_EQ(Delete(Sid(1, 12), WINBIO_SUBTYPE_ANY), WINBIO_E_DATABASE_NO_SUCH_RECORD);
  EXPECT_EQ(Query(Sid(1, 0), 1), E_INVALIDARG);
  EXPECT_EQ(UsedSlots(), std::vector<std::uint8_t>{0});
  EXPECT_EQ(UsedRecords(FileRecords()), 1u);
  EXPECT_EQ(Delete(Sid(1), 0), E_INVALIDARG) << "sub-factor 0";
}

TEST_F(RecordRules, IndexVectorsAreStoredAndSearchedBigEndian) {
  ASSERT_EQ(Attach(), S_OK);
  GUID id = kDatabaseId, format = kFormat;
  // Created by hand to set the index element count, the 2 near the end; records and content
  // queries must then bring vectors of exactly that length.
  ASSERT_EQ(StorageAdapterCreateDatabase(&pipeline_, &id, 8, &format, kDatabasePath, u"", 2, 0), S_OK);
  ASSERT_EQ(Open(), S_OK);
  WINBIO_IDENTITY identity = Sid(1);
  ULONG index[2] = {0x01020304, 0xA0B0C0D0};
  WINBIO_STORAGE_RECORD record{&identity, 1, index, 2, nullptr, 0, nullptr, 0};
  ASSERT_EQ(StorageAdapterAddRecord(&pipeline_, &record), S_OK);
  const DatabaseRecord stored = FileRecords()[0];
  EXPECT_EQ(stored.RecordIndexCount, 2);
  // 0x01020304 is stored as 1, 2, 3, 4; a plain copy on a little-endian machine would give 4, 3,
  // 2, 1. Reading the record back turns the elements into host order again.
  EXPECT_EQ(Bytes(stored.RecordIndexVector, stored.RecordIndexVector + 8),
            (Bytes{1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0}));
  EXPECT_EQ(StorageAdapterQueryByContent(&pipeline_, 1, index, 2), S_OK);
  WINBIO_STORAGE_RECORD current{};
  ASSERT_EQ(StorageAdapterGetCurrentRecord(&pipeline_, &current), S_OK);
  ASSERT_EQ(current.IndexElementCount, 2u);
  EXPECT_EQ(current.IndexVector[1], 0xA0B0C0D0u);
  // The first element matches and the second doesn't, so a search that stops after one element
  // would wrongly find the record.
  ULONG other[2] = {0x01020304, 0};
  EXPECT_EQ(StorageAdapterQueryByContent(&pipeline_, 1, other, 2), WINBIO_E_DATABASE_NO_RESULTS);
  // A shorter vector is an error, not a prefix search, even though its one element equals the
  // stored one.
  EXPECT_EQ(StorageAdapterQueryByContent(&pipeline_, 1, other, 1), WINBIO_E_DATABASE_BAD_INDEX_VECTOR);
}

// The adapter is attached but no database is opened. A query reports a read error where the other
// members report a corrupted database, and none of them, Delete included, sends the device a
// command.
TEST_F(RecordRules, MembersWithoutAnOpenDatabase) {
  ASSERT_EQ(Attach(), S_OK);
  EXPECT_EQ(Add(Sid(1), 1), WINBIO_E_DATABASE_CORRUPTED);
  EXPECT_EQ(Query(Sid(1), 1), WINBIO_E_DATABASE_READ_ERROR);
  EXPECT_EQ(Delete(Sid(1), 1), WINBIO_E_DATABASE_CORRUPTED);
  SIZE_T available = 0, total = 0;
  EXPECT_EQ(StorageAdapterGetDatabaseSize(&pipeline_, &available, &total), WINBIO_E_DATABASE_CORRUPTED);
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
}  // namespace storage_test
