// The bridge's model credentials and the checking side's trust anchor, from the test chain.
#include "sim/secure/TestCredentials.h"

namespace ferrowyn::sim {

ModelCredentials TestModelCredentials(std::size_t entry) {
  if (entry >= kTestModelEntries) entry = 0;
  static constexpr TestCertificateId kModels[] = {TestCertificateId::kModelA, TestCertificateId::kModelB,
                                                  TestCertificateId::kModelC};
  const std::span<const std::uint8_t> model = TestCertificate(kModels[entry]);
  const std::span<const std::uint8_t> issuer =
      TestCertificate(entry == 2 ? TestCertificateId::kIntermediateY : TestCertificateId::kIntermediateX);
  ModelCredentials credentials;
  credentials.certificate.assign(model.begin(), model.end());
  credentials.privateKey = Secret<32>(TestModelKey(entry));
  credentials.caCertificate.assign(issuer.begin(), issuer.end());
  return credentials;
}

std::vector<std::uint8_t> TestRootAnchor() {
  const std::span<const std::uint8_t> root = TestCertificate(TestCertificateId::kRoot);
  return {root.begin(), root.end()};
}

}  // namespace ferrowyn::sim
