// The built-in table of model-certificate chains.
#include "adapter/relay/ModelCertificateEntry.h"

#include "adapter/relay/BuiltInCertificates.h"

namespace {

using ferrowyn::adapter::BuiltInCertificate;
using ferrowyn::adapter::BuiltInCertificateId;

ModelCertificateEntry Chain(BuiltInCertificateId model, BuiltInCertificateId ca1, BuiltInCertificateId ca2) {
  const auto m = BuiltInCertificate(model);
  const auto a1 = BuiltInCertificate(ca1);
  const auto a2 = BuiltInCertificate(ca2);
  return {m.data(), a1.data(), a2.data(), static_cast<ULONG>(m.size()), static_cast<ULONG>(a1.size()),
          static_cast<ULONG>(a2.size())};
}

}  // namespace

void BuildModelCertificateTable(ModelCertificateEntry (&table)[kBuiltInEntryCount]) {
  table[0] = Chain(BuiltInCertificateId::kModelA, BuiltInCertificateId::kIntermediateX, BuiltInCertificateId::kIssuingP);
  table[1] = Chain(BuiltInCertificateId::kModelB, BuiltInCertificateId::kIntermediateX, BuiltInCertificateId::kIssuingP);
  table[2] =
      Chain(BuiltInCertificateId::kModelC, BuiltInCertificateId::kIntermediateY, BuiltInCertificateId::kIssuingPCopy);
}
