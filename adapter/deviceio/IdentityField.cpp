// The IdentityField encoding and the readers of the chip's identity bytes.
#include "adapter/deviceio/IdentityField.h"

#include <mbedtls/sha256.h>

#include <cstring>

namespace {

void StoreBigEndian(UCHAR* out, ULONG value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<UCHAR>(value >> (8 * (bytes - 1 - i)));
}

}  // namespace

IdentityField HashedSecureId(const UCHAR* secureId) {
  IdentityField digest{};
  mbedtls_sha256(secureId, WINBIO_SECURE_ID_SIZE, digest.Bytes, 0);
  return digest;
}

bool IdentityFieldFromIdentity(const WINBIO_IDENTITY& identity, bool hashSecureId, IdentityField& field) {
  std::memset(field.Bytes, 0, sizeof(field.Bytes));
  switch (identity.Type) {
    case WINBIO_ID_TYPE_SECURE_ID:
      if (hashSecureId)
        field = HashedSecureId(identity.Value.SecureId);
      else
        std::memcpy(field.Bytes, identity.Value.SecureId, sizeof(field.Bytes));
      return true;
    case WINBIO_ID_TYPE_SID: {
      // A SID longer than the field is neither copied past it nor accepted.
      const ULONG size = identity.Value.AccountSid.Size;
      const std::size_t copied = size < sizeof(field.Bytes) ? size : sizeof(field.Bytes);
      std::memcpy(field.Bytes, identity.Value.AccountSid.Data, copied);
      return size <= sizeof(field.Bytes);
    }
    case WINBIO_ID_TYPE_GUID: {
      const GUID& guid = identity.Value.TemplateGuid;
      StoreBigEndian(field.Bytes, guid.Data1, 4);
      StoreBigEndian(field.Bytes + 4, guid.Data2, 2);
      StoreBigEndian(field.Bytes + 6, guid.Data3, 2);
      std::memcpy(field.Bytes + 8, guid.Data4, sizeof(guid.Data4));
      return true;
    }
    default:  // wildcard and any other type: 32 zero bytes
      return true;
  }
}

void ClearIdentity(WINBIO_IDENTITY& identity) { std::memset(&identity, 0, sizeof(identity)); }

void SecureIdentityFromField(const UCHAR* bytes, WINBIO_IDENTITY& identity) {
  ClearIdentity(identity);
  identity.Type = WINBIO_ID_TYPE_SECURE_ID;
  std::memcpy(identity.Value.SecureId, bytes, WINBIO_SECURE_ID_SIZE);
}

void AccountSidIdentityFromField(const UCHAR* bytes, WINBIO_IDENTITY& identity) {
  ClearIdentity(identity);
  identity.Type = WINBIO_ID_TYPE_SID;
  identity.Value.AccountSid.Size = kAccountSidFieldSize;
  std::memcpy(identity.Value.AccountSid.Data, bytes, kAccountSidFieldSize);
}
