// Comparing identities with records and slots (see SearchForm.h).
#include "adapter/storage/SearchForm.h"

#include <mbedtls/sha256.h>

#include <cstring>

#include "adapter/deviceio/IdentityField.h"

namespace ferrowyn::storage {

HRESULT CheckIdentity(const WINBIO_IDENTITY& identity) {
  switch (identity.Type) {
    case WINBIO_ID_TYPE_WILDCARD:
      return identity.Value.Wildcard == WINBIO_IDENTITY_WILDCARD ? S_OK : E_INVALIDARG;
    case WINBIO_ID_TYPE_GUID:
    case WINBIO_ID_TYPE_SECURE_ID:
      return S_OK;
    case WINBIO_ID_TYPE_SID:
      return identity.Value.AccountSid.Size >= 1 && identity.Value.AccountSid.Size <= kOwnerWidth ? S_OK
                                                                                                 : E_INVALIDARG;
    default:
      return E_INVALIDARG;
  }
}

bool HashSecureId(const UCHAR* secureId, UCHAR* digest) {
  return mbedtls_sha256(secureId, kIdentityWidth, digest, 0) == 0;
}

HRESULT BuildSearchForm(const WINBIO_IDENTITY& identity, bool hashedIdentity, SearchForm& form) {
  form = SearchForm{};
  form.Type = identity.Type;
  switch (identity.Type) {
    case WINBIO_ID_TYPE_SECURE_ID:
      form.Length = kIdentityWidth;
      if (hashedIdentity) return HashSecureId(identity.Value.SecureId, form.Bytes) ? S_OK : WINBIO_E_CANCELED;
      std::memcpy(form.Bytes, identity.Value.SecureId, kIdentityWidth);
      return S_OK;
    case WINBIO_ID_TYPE_SID:
      form.Length = identity.Value.AccountSid.Size;
      break;
    case WINBIO_ID_TYPE_GUID:
      form.Length = kGuidLength;
      break;
    default:
      return S_OK;
  }
  IdentityField field{};
  IdentityFieldFromIdentity(identity, false, field);
  std::memcpy(form.Bytes, field.Bytes, kIdentityWidth);
  return S_OK;
}

bool SearchForm::Matches(const DatabaseRecord& record) const {
  if (IsWildcard()) return true;
  return record.IdentityLength == Length && std::memcmp(record.Identity, Bytes, kIdentityWidth) == 0;
}

bool SearchForm::Matches(const TemplateTableView& table, std::size_t slot) const {
  if (IsWildcard()) return true;
  return std::memcmp(table.Identity(slot), Bytes, kIdentityWidth) == 0;
}

void IndexVectorForm(std::span<const ULONG> elements, UCHAR* out) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<UCHAR>(elements[i] >> (8 * (3 - b)));
  }
}

ULONG IndexElementAt(const DatabaseRecord& record, std::size_t element) {
  const UCHAR* bytes = record.RecordIndexVector + 4 * element;
  return (ULONG{bytes[0]} << 24) | (ULONG{bytes[1]} << 16) | (ULONG{bytes[2]} << 8) | ULONG{bytes[3]};
}

GUID GuidFromField(const UCHAR* bytes) {
  GUID guid{};
  guid.Data1 = (ULONG{bytes[0]} << 24) | (ULONG{bytes[1]} << 16) | (ULONG{bytes[2]} << 8) | ULONG{bytes[3]};
  guid.Data2 = static_cast<USHORT>((bytes[4] << 8) | bytes[5]);
  guid.Data3 = static_cast<USHORT>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid.Data4, bytes + 8, sizeof guid.Data4);
  return guid;
}

UCHAR IdentityKindOf(WINBIO_IDENTITY_TYPE type) {
  switch (type) {
    case WINBIO_ID_TYPE_SECURE_ID:
      return kIdentityKindSecureId;
    case WINBIO_ID_TYPE_GUID:
      return kIdentityKindGuid;
    default:
      return kIdentityKindSid;
  }
}

}  // namespace ferrowyn::storage
