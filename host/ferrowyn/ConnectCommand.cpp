// `ferrowyn connect [--reconnect]`: a secure connection through the sensor adapter's relay,
// verified by the service's checks against the trust anchor (by default the simulated
// bridge's test root, which the adapter library does not hold).
//
// Output: entry= (the built-in chain the device's certificate is, 0 to 2, or unknown),
// model_certificate_size=, firmware_hash= and verified=1; with --reconnect also
// reconnect_verified=1. A failed check prints verified=0 and failed_check=, and the
// adapter's hresult= when the request itself failed. Exit status 0 only when verified.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/Hex.h"
#include "host/ferrowyn/HresultText.h"
#include "host/ferrowyn/ServiceRun.h"
#include "host/service/SecureSession.h"
#include "sim/secure/TestCredentials.h"

namespace ferrowyn::tool {
namespace {

constexpr std::size_t kMaxAnchorSize = 64 * 1024;

bool TrustAnchor(const Options& options, std::vector<std::uint8_t>& anchor) {
  if (options.trustAnchorFile.empty()) {
    anchor = sim::TestRootAnchor();
    return true;
  }
  std::ifstream in(options.trustAnchorFile, std::ios::binary);
  anchor.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.good() || in.eof() ? !anchor.empty() && anchor.size() <= kMaxAnchorSize : false;
}

std::string Entry(const std::vector<std::uint8_t>& certificate) {
  const sim::TestCertificateId models[] = {sim::TestCertificateId::kModelA, sim::TestCertificateId::kModelB,
                                           sim::TestCertificateId::kModelC};
  for (std::size_t i = 0; i < std::size(models); ++i) {
    const auto model = sim::TestCertificate(models[i]);
    if (std::vector<std::uint8_t>(model.begin(), model.end()) == certificate) return std::to_string(i);
  }
  return "unknown";
}

int Failed(service::SecureCheck check, HRESULT result) {
  std::printf("verified=0\nfailed_check=%s\n", service::SecureCheckName(check));
  if (FAILED(result)) std::printf("%s\n", DescribeHresult(result).c_str());
  return 1;
}

}  // namespace

int RunConnect(const Options& options) {
  std::vector<std::uint8_t> anchor;
  if (!TrustAnchor(options, anchor)) {
    std::fprintf(stderr, "ferrowyn: cannot read the trust anchor %s\n", options.trustAnchorFile.c_str());
    return 1;
  }
  ServiceRun run;
  std::string error;
  if (!run.Open(options, error)) {
    std::fprintf(stderr, "ferrowyn: %s\n", error.c_str());
    return 1;
  }
  service::SecureSession session(std::move(anchor));
  service::ConnectFacts facts;
  HRESULT result = E_FAIL;
  service::SecureCheck check = session.Connect(run.Unit(), facts, result);
  if (check != service::SecureCheck::kNone) return Failed(check, result);
  std::printf("entry=%s\nmodel_certificate_size=%u\nfirmware_hash=%s\nverified=1\n", Entry(facts.modelCertificate).c_str(),
              facts.modelCertificateSize, FormatHex(facts.firmwareHash).c_str());
  if (!options.reconnect) return 0;
  check = session.Reconnect(run.Unit(), facts, result);
  if (check != service::SecureCheck::kNone) {
    std::printf("reconnect_verified=0\nfailed_check=%s\n", service::SecureCheckName(check));
    if (FAILED(result)) std::printf("%s\n", DescribeHresult(result).c_str());
    return 1;
  }
  std::printf("reconnect_verified=1\n");
  return 0;
}

}  // namespace ferrowyn::tool
