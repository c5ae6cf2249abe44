// The certificate chains the library carries for the secure connection: three model
// certificates, two intermediate CAs and the issuing CA, in DER, as static data that lives
// as long as the library. The build makes them into a generated source file: the project's
// test chain by default, or the certificate files a build option names.
#pragma once

#include <cstdint>
#include <span>

namespace ferrowyn::adapter {

enum class BuiltInCertificateId {
  kModelA,
  kModelB,
  kModelC,
  kIntermediateX,
  kIntermediateY,
  kIssuingP,
  kIssuingPCopy,  // entry 2's own copy of the issuing CA, byte for byte the same
};

std::span<const std::uint8_t> BuiltInCertificate(BuiltInCertificateId id);

}  // namespace ferrowyn::adapter
