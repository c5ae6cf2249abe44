// The database record: one 124-byte record per template slot of the device, the unit of
// the host database file. A record says which identity and sub-factor a device template
// belongs to, which account owns a secure-identifier or GUID enrolment, and which index
// vector, template and payload bytes the service attached to it. Records carry no slot
// number, checksum or version; a free record is all zero.
//
// The file and the device's template table come from outside, so every length a record
// carries is checked against its field's width (IsSoundRecord) before anything uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/WinTypes.h"

namespace ferrowyn::storage {

inline constexpr UCHAR kIdentityKindSid = 0;
inline constexpr UCHAR kIdentityKindSecureId = 1;
inline constexpr UCHAR kIdentityKindGuid = 2;

inline constexpr std::size_t kIdentityWidth = 32;
inline constexpr std::size_t kOwnerWidth = 28;  // also the longest SID a record holds
inline constexpr std::size_t kIndexElementLimit = 4;
inline constexpr std::size_t kTemplateWidth = 20;
inline constexpr std::size_t kPayloadWidth = 20;
inline constexpr std::size_t kGuidLength = 16;

struct DatabaseRecord {
  UCHAR InUse;  // 1 used, 0 free
  UCHAR IdentityKind;
  UCHAR SubFactor;
  UCHAR IdentityLength;
  UCHAR Identity[kIdentityWidth];  // IdentityField form, the rest zero
  UCHAR OwnerLength;
  UCHAR Owner[kOwnerWidth];
  UCHAR RecordIndexCount;
  UCHAR RecordIndexVector[4 * kIndexElementLimit];  // u32 elements, big-endian
  UCHAR TemplateLength;
  UCHAR Template[kTemplateWidth];
  UCHAR PayloadLength;
  UCHAR Payload[kPayloadWidth];
};
static_assert(sizeof(DatabaseRecord) == 124);
static_assert(offsetof(DatabaseRecord, IdentityKind) == 1 && offsetof(DatabaseRecord, SubFactor) == 2);
static_assert(offsetof(DatabaseRecord, IdentityLength) == 3 && offsetof(DatabaseRecord, Identity) == 4);
static_assert(offsetof(DatabaseRecord, OwnerLength) == 36 && offsetof(DatabaseRecord, Owner) == 37);
static_assert(offsetof(DatabaseRecord, RecordIndexCount) == 65 && offsetof(DatabaseRecord, RecordIndexVector) == 66);
static_assert(offsetof(DatabaseRecord, TemplateLength) == 82 && offsetof(DatabaseRecord, Template) == 83);
static_assert(offsetof(DatabaseRecord, PayloadLength) == 103 && offsetof(DatabaseRecord, Payload) == 104);

inline constexpr std::size_t kDatabaseRecordSize = sizeof(DatabaseRecord);

// The records of a buffer of whole records (the context's `Records`).
inline std::span<DatabaseRecord> RecordsOf(std::span<std::uint8_t> bytes) {
  return {reinterpret_cast<DatabaseRecord*>(bytes.data()), bytes.size() / kDatabaseRecordSize};
}
inline std::span<const DatabaseRecord> RecordsOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const DatabaseRecord*>(bytes.data()), bytes.size() / kDatabaseRecordSize};
}

inline bool IsUsed(const DatabaseRecord& record) { return record.InUse == 1; }
void ClearRecord(DatabaseRecord& record);

// Whether a record read from a file keeps to the record's layout: InUse 0 or 1; a free
// record all zero; a used one of a known kind whose identity length fits that kind (32 for
// a secure identifier, 16 for a GUID, at most 28 for a SID, 0 for a wildcard) and whose
// owner, index, template and payload lengths fit their fields.
bool IsSoundRecord(const DatabaseRecord& record);

}  // namespace ferrowyn::storage
