// `ferrowyn identify --secure`: a verified secure connection, then an authenticated
// identification with a nonce of the service's, whose authentication value must be the
// session's MAC over the nonce and the secure identifier before the identifier is looked up
// in the service's map of secure enrolments.
#include <cstdio>

#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/HresultText.h"
#include "host/ferrowyn/MainJob.h"
#include "sdcp/Sdcp.h"
#include "sim/secure/TestCredentials.h"

namespace ferrowyn::tool {

int RunIdentifySecure(const Options& options) {
  MainJobRun run(options);
  if (!run.Open(false)) return 1;
  service::SecureSession session(sim::TestRootAnchor());
  if (!ConnectVerified(run.Unit(), session)) return 1;

  std::array<std::uint8_t, 32> nonce{};
  if (SdcpGenRand(nonce.data(), nonce.size()) != SDCP_OK) {
    std::printf("result=failed\nmember=nonce\n");
    return 1;
  }
  std::optional<SensorTouch> touch;
  run.Touch(touch);
  const service::MatchOutcome outcome = run.Unit().IdentifyAuthenticated(nonce);
  touch.reset();
  if (outcome.result == WINBIO_E_UNKNOWN_ID) {
    std::printf("result=no-match\n");
    return 1;
  }
  if (FAILED(outcome.result)) {
    std::printf("result=failed\nmember=Engine.IdentifyFeatureSetAuthenticated\n%s\n",
                DescribeHresult(outcome.result).c_str());
    if (run.Control().Interrupted()) std::printf("interrupted=1\n");
    return 1;
  }
  std::array<std::uint8_t, 32> id{};
  std::copy(outcome.identity.Value.SecureId, outcome.identity.Value.SecureId + id.size(), id.begin());
  if (outcome.identity.Type != WINBIO_ID_TYPE_SECURE_ID ||
      !session.CheckIdentification(nonce, id, {outcome.authentication.data(), outcome.authenticationSize})) {
    std::printf("result=failed\nauthenticated=0\n");
    return 1;
  }
  const auto entry = run.Map().Find(id);
  if (!entry) {
    std::printf("result=no-match\nauthenticated=1\n");
    return 1;
  }
  std::printf("result=match\naccount=%s\nfinger=%s\nauthenticated=1\n", AccountText(outcome.identity, run.Map()).c_str(),
              FingerName(entry->finger).c_str());
  return 0;
}

}  // namespace ferrowyn::tool
