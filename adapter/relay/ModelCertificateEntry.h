// One certificate chain the relay knows a sensor model by: the model certificate and the
// two CA certificates above it, all DER. The bytes are static data of the library; an entry
// only points at them.
#pragma once

#include "platform/base/WinTypes.h"

struct ModelCertificateEntry {
  const UCHAR* ModelCertificate;
  const UCHAR* IntermediateCa1;
  const UCHAR* IntermediateCa2;
  ULONG ModelCertificateLength;
  ULONG IntermediateCa1Length;
  ULONG IntermediateCa2Length;
};

inline constexpr ULONG kBuiltInEntryCount = 3;

// The built-in table, in its order: model certificates A and B under intermediate CA X,
// C under intermediate CA Y, each chain ending in the issuing CA P.
void BuildModelCertificateTable(ModelCertificateEntry (&table)[kBuiltInEntryCount]);
