// IdentityField: the 32-byte form of a WINBIO_IDENTITY in requests, in the chip's template
// table and in the database file. A secure identifier is its 32 bytes (or their SHA-256
// where the device asks for hashed identities), an account SID its bytes padded with zeros,
// a GUID its fields most significant byte first, a wildcard 32 zero bytes.
//
// On the way back the chip gives bytes without a type; the readers below turn them into an
// identity of the one type their caller has decided on.
#pragma once

#include "adapter/deviceio/Payloads.h"
#include "platform/winbio/WinBioAdapter.h"

// Encodes an identity. A SID of more than 32 bytes does not fit: nothing past 32 bytes is
// read, the field holds the first 32, and the result is false so a caller can refuse it.
// Types other than 1 to 4 give a zero field (and true). With `hashSecureId` a secure
// identifier is stored as the SHA-256 of its 32 bytes.
bool IdentityFieldFromIdentity(const WINBIO_IDENTITY& identity, bool hashSecureId, IdentityField& field);

// The SHA-256 of the 32 bytes of a secure identifier.
IdentityField HashedSecureId(const UCHAR* secureId);

// The identity the chip's bytes name: a secure identifier of 32 bytes, or an account SID of
// 28 bytes (Size 28). The other value bytes are zero.
void SecureIdentityFromField(const UCHAR* bytes, WINBIO_IDENTITY& identity);
void AccountSidIdentityFromField(const UCHAR* bytes, WINBIO_IDENTITY& identity);

// Clears an identity: Type 0 and all 72 value bytes zero.
void ClearIdentity(WINBIO_IDENTITY& identity);
