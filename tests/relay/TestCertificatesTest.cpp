// The test chain: exact lengths, the same bytes on every build, a chain that verifies up to
// the test root, the model certificates as the relay's table describes them, and the
// adapter and the bridge holding the same certificates.
#include <gtest/gtest.h>
#include <mbedtls/oid.h>
#include <mbedtls/x509_crt.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter/relay/ModelCertificateEntry.h"
#include "host/tools/TestCertificateChain.h"
#include "sdcp/Sdcp.h"
#include "sim/secure/Credentials.h"
#include "sim/secure/TestCredentials.h"

namespace {

using ferrowyn::tools::TestCertificate;
using ferrowyn::tools::TestChain;
using Bytes = std::vector<std::uint8_t>;

class Certificate {
 public:
  explicit Certificate(const Bytes& der) {
    mbedtls_x509_crt_init(&crt_);
    parsed_ = mbedtls_x509_crt_parse_der(&crt_, der.data(), der.size()) == 0;
  }
  ~Certificate() { mbedtls_x509_crt_free(&crt_); }
  Certificate(const Certificate&) = delete;
  Certificate& operator=(const Certificate&) = delete;
  bool Parsed() const { return parsed_; }
  mbedtls_x509_crt* get() { return &crt_; }
  std::string CommonName() {
    for (const mbedtls_x509_name* name = &crt_.subject; name != nullptr; name = name->next)
      if (MBEDTLS_OID_CMP(MBEDTLS_OID_AT_CN, &name->oid) == 0)
        return std::string(reinterpret_cast<const char*>(name->val.p), name->val.len);
    return {};
  }
  mbedtls_ecp_group_id Curve() { return mbedtls_pk_ec(crt_.pk)->private_grp.id; }

 private:
  mbedtls_x509_crt crt_;
  bool parsed_ = false;
};

const TestChain& Chain() {
  static const TestChain chain = [] {
    TestChain built;
    EXPECT_TRUE(ferrowyn::tools::BuildTestChain(ferrowyn::tools::kTestChainSeed, built));
    return built;
  }();
  return chain;
}

Bytes FromSpan(std::span<const std::uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); }

TEST(TestChain, HasTheLengthsOfTheBuiltInTableAndRepeatsFromItsSeed) {
  const TestChain& chain = Chain();
  for (std::size_t i = 0; i < ferrowyn::tools::kTestCertificateLengths.size(); ++i)
    EXPECT_EQ(chain.der[i].size(), ferrowyn::tools::kTestCertificateLengths[i]) << "certificate " << i;
  TestChain again, other;
  ASSERT_TRUE(ferrowyn::tools::BuildTestChain(ferrowyn::tools::kTestChainSeed, again));
  ASSERT_TRUE(ferrowyn::tools::BuildTestChain(ferrowyn::tools::kTestChainSeed + 1, other));
  EXPECT_EQ(again.der, chain.der);
  EXPECT_EQ(again.modelKeys, chain.modelKeys);
  EXPECT_NE(other.der[0], chain.der[0]);
  EXPECT_EQ(other.der[0].size(), chain.der[0].size());
}

TEST(TestChain, EachModelCertificateVerifiesUpToTheTestRoot) {
  const TestChain& chain = Chain();
  struct Case {
    TestCertificate model, intermediate;
  };
  for (const Case& c : {Case{TestCertificate::kModelA, TestCertificate::kIntermediateX},
                        Case{TestCertificate::kModelB, TestCertificate::kIntermediateX},
                        Case{TestCertificate::kModelC, TestCertificate::kIntermediateY}}) {
    Certificate model(chain[c.model]), root(chain[TestCertificate::kRoot]);
    ASSERT_TRUE(model.Parsed() && root.Parsed());
    const Bytes& ca1 = chain[c.intermediate];
    const Bytes& ca2 = chain[TestCertificate::kIssuingP];
    ASSERT_EQ(mbedtls_x509_crt_parse_der(model.get(), ca1.data(), ca1.size()), 0);
    ASSERT_EQ(mbedtls_x509_crt_parse_der(model.get(), ca2.data(), ca2.size()), 0);
    std::uint32_t flags = 0;
    EXPECT_EQ(mbedtls_x509_crt_verify(model.get(), root.get(), nullptr, nullptr, &flags, nullptr, nullptr), 0)
        << "flags " << std::hex << flags;
    EXPECT_EQ(model.CommonName(), "Secure BIO Sensor");
    EXPECT_EQ(model.Curve(), MBEDTLS_ECP_DP_SECP256R1);
    EXPECT_EQ(model.get()->MBEDTLS_PRIVATE(sig_md), MBEDTLS_MD_SHA256);
  }
  // Without the intermediate the chain does not reach the root.
  Certificate model(chain[TestCertificate::kModelA]), root(chain[TestCertificate::kRoot]);
  std::uint32_t flags = 0;
  EXPECT_NE(mbedtls_x509_crt_verify(model.get(), root.get(), nullptr, nullptr, &flags, nullptr, nullptr), 0);
  Certificate issuing(chain[TestCertificate::kIssuingP]);
  EXPECT_EQ(issuing.Curve(), MBEDTLS_ECP_DP_SECP384R1);
}

TEST(TestChain, TheAdapterCarriesTheSixCertificatesAndTheBridgeTheirKeys) {
  ModelCertificateEntry table[kBuiltInEntryCount];
  BuildModelCertificateTable(table);
  const TestChain& chain = Chain();
  const auto bytes = [](const UCHAR* p, ULONG n) { return Bytes(p, p + n); };
  EXPECT_EQ(bytes(table[0].ModelCertificate, table[0].ModelCertificateLength), chain[TestCertificate::kModelA]);
  EXPECT_EQ(bytes(table[1].ModelCertificate, table[1].ModelCertificateLength), chain[TestCertificate::kModelB]);
  EXPECT_EQ(bytes(table[2].ModelCertificate, table[2].ModelCertificateLength), chain[TestCertificate::kModelC]);
  EXPECT_EQ(table[0].IntermediateCa1, table[1].IntermediateCa1);  // one X for entries 0 and 1
  EXPECT_EQ(table[0].IntermediateCa2, table[1].IntermediateCa2);
  EXPECT_NE(table[2].IntermediateCa2, table[0].IntermediateCa2);  // entry 2 has a copy of its own
  EXPECT_EQ(bytes(table[2].IntermediateCa2, table[2].IntermediateCa2Length), chain[TestCertificate::kIssuingP]);
  EXPECT_EQ(bytes(table[0].IntermediateCa1, table[0].IntermediateCa1Length), chain[TestCertificate::kIntermediateX]);
  EXPECT_EQ(bytes(table[2].IntermediateCa1, table[2].IntermediateCa1Length), chain[TestCertificate::kIntermediateY]);

  // The bridge's key of each entry is the key of that entry's certificate.
  for (std::size_t entry = 0; entry < ferrowyn::sim::kTestModelEntries; ++entry) {
    const ferrowyn::sim::ModelCredentials credentials = ferrowyn::sim::TestModelCredentials(entry);
    EXPECT_EQ(credentials.certificate, bytes(table[entry].ModelCertificate, table[entry].ModelCertificateLength));
    EXPECT_EQ(credentials.caCertificate, bytes(table[entry].IntermediateCa1, table[entry].IntermediateCa1Length));
    ferrowyn::sim::secure::PublicKey fromKey{};
    ASSERT_TRUE(ferrowyn::sim::secure::PublicKeyOf(credentials.privateKey, fromKey));
    Certificate certificate(credentials.certificate);
    unsigned char point[65];
    std::size_t length = 0;
    ASSERT_EQ(mbedtls_ecp_write_public_key(mbedtls_pk_ec(certificate.get()->pk), MBEDTLS_ECP_PF_UNCOMPRESSED, &length,
                                           point, sizeof point),
              0);
    EXPECT_EQ(Bytes(point, point + length), Bytes(fromKey.begin(), fromKey.end()));
  }
  EXPECT_EQ(FromSpan(ferrowyn::sim::TestCertificate(ferrowyn::sim::TestCertificateId::kRoot)),
            chain[TestCertificate::kRoot]);
}

}  // namespace
