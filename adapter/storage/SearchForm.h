// How the storage members compare an identity with database records and template slots.
//
// The search form of an identity is its 32-byte IdentityField (a secure identifier as its
// SHA-256 where the device asks for hashed identities) and the number of identity bytes
// the identity has. A record matches when its identity length equals that number and all
// 32 identity bytes agree, and a slot when all 32 agree, so a short or empty SID never
// matches longer ones by prefix. A wildcard matches every record and slot.
#pragma once

#include <span>

#include "adapter/storage/DatabaseRecord.h"
#include "adapter/storage/TemplateTable.h"
#include "platform/winbio/WinBioAdapter.h"

namespace ferrowyn::storage {

// The identity test of AddRecord, DeleteRecord and QueryBySubject: a wildcard with the
// wildcard value, a GUID, a secure identifier, or a SID of 1 to 28 bytes (the longest a
// record holds). Anything else is E_INVALIDARG.
HRESULT CheckIdentity(const WINBIO_IDENTITY& identity);

struct SearchForm {
  WINBIO_IDENTITY_TYPE Type = WINBIO_ID_TYPE_NULL;
  UCHAR Bytes[kIdentityWidth] = {};
  ULONG Length = 0;  // identity bytes: 32 secure identifier, the SID's size, 16 GUID, 0 wildcard

  bool IsWildcard() const { return Type == WINBIO_ID_TYPE_WILDCARD; }
  bool Matches(const DatabaseRecord& record) const;
  bool Matches(const TemplateTableView& table, std::size_t slot) const;
};

// Builds the search form of an identity that passed CheckIdentity; WINBIO_E_CANCELED when
// the SHA-256 of a secure identifier cannot be computed.
HRESULT BuildSearchForm(const WINBIO_IDENTITY& identity, bool hashedIdentity, SearchForm& form);

// The SHA-256 of a 32-byte secure identifier; false when it cannot be computed.
bool HashSecureId(const UCHAR* secureId, UCHAR* digest);

// The index vector form: each element as 4 big-endian bytes, element after element.
void IndexVectorForm(std::span<const ULONG> elements, UCHAR* out);
ULONG IndexElementAt(const DatabaseRecord& record, std::size_t element);

// A GUID from its big-endian IdentityField form.
GUID GuidFromField(const UCHAR* bytes);

// The record's kind for an identity type (a wildcard keeps 0).
UCHAR IdentityKindOf(WINBIO_IDENTITY_TYPE type);

}  // namespace ferrowyn::storage
