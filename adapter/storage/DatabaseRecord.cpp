// The field checks of a database record read from outside (see DatabaseRecord.h).
#include "adapter/storage/DatabaseRecord.h"

#include <algorithm>
#include <cstring>

namespace ferrowyn::storage {

void ClearRecord(DatabaseRecord& record) { std::memset(&record, 0, sizeof record); }

bool IsSoundRecord(const DatabaseRecord& record) {
  if (record.InUse == 0) {
    const auto* bytes = reinterpret_cast<const UCHAR*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](UCHAR b) { return b == 0; });
  }
  if (record.InUse != 1) return false;
  switch (record.IdentityKind) {
    case kIdentityKindSecureId:
      if (record.IdentityLength != kIdentityWidth) return false;
      break;
    case kIdentityKindGuid:
      if (record.IdentityLength != kGuidLength) return false;
      break;
    case kIdentityKindSid:  // a SID, or a wildcard record with length 0
      if (record.IdentityLength > kOwnerWidth) return false;
      break;
    default:
      return false;
  }
  return record.OwnerLength <= kOwnerWidth && record.RecordIndexCount <= kIndexElementLimit &&
         record.TemplateLength <= kTemplateWidth && record.PayloadLength <= kPayloadWidth;
}

}  // namespace ferrowyn::storage
