// `ferrowyn enroll [--account SID] --finger N [--secure]`: one enrolment through the
// service's unit with the home's database, progress on standard error.
//
// Output: result=enrolled with account=, finger= and samples=; result=duplicate with the
// account= and finger= that own the finger (also when the account has this finger
// already); result=full when the device has no free slot; result=failed with member= and
// hresult=. A secure enrolment first verifies the connection and remembers whose its
// secure identifier is.
#include <cstdio>
#include <iterator>

#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/HresultText.h"
#include "host/ferrowyn/MainJob.h"
#include "host/ferrowyn/SidText.h"
#include "host/service/Enrollment.h"
#include "sim/secure/TestCredentials.h"

namespace ferrowyn::tool {
namespace {

// The fingerprint reject details, as the biometric framework names them.
const char* RejectReason(WINBIO_REJECT_DETAIL detail) {
  static constexpr const char* kReasons[] = {"none",      "too-high",   "too-low",   "too-left",
                                             "too-right", "too-fast",   "too-slow",  "poor-quality",
                                             "too-skewed", "too-short", "merge-failure"};
  return detail < std::size(kReasons) ? kReasons[detail] : "unknown";
}

}  // namespace

int RunEnroll(const Options& options) {
  MainJobRun run(options);
  if (!run.Open(true)) return 1;
  service::SecureSession session(sim::TestRootAnchor());
  if (options.secure && !ConnectVerified(run.Unit(), session)) return 1;

  service::EnrollmentRequest request;
  request.account = AccountIdentity(options.account);
  request.subFactor = options.finger;
  request.secureSession = options.secure ? &session : nullptr;
  service::EnrollmentEvents events;
  events.sampleTaken = [](std::size_t taken, std::size_t needed) {
    std::fprintf(stderr, "sample %zu of %zu\n", taken, needed);
  };
  events.sampleRejected = [](std::size_t number, HRESULT, WINBIO_REJECT_DETAIL detail) {
    std::fprintf(stderr, "sample %zu rejected (%s, reject detail %u), taking it again\n", number,
                 RejectReason(detail), detail);
  };
  std::optional<SensorTouch> touch;
  run.Touch(touch);
  const service::EnrollmentOutcome outcome = service::Enroll(run.Unit(), request, events);
  touch.reset();

  service::EnrollmentMap& map = run.Map();
  const std::string account = FormatSid(options.account).value_or("unknown");
  if (SUCCEEDED(outcome.result)) {
    if (options.secure) {
      map.Add({outcome.secureId, options.account, options.finger});
      if (!map.Save()) {
        std::printf("result=failed\nmember=map\n");
        std::fprintf(stderr, "ferrowyn: the secure enrolment could not be remembered\n");
        return 1;
      }
    }
    std::printf("result=enrolled\naccount=%s\nfinger=%u\nsamples=%zu\n", account.c_str(), options.finger,
                outcome.samplesTaken);
    if (options.secure) std::printf("secure=1\n");
    return 0;
  }
  if (outcome.duplicate) {
    std::printf("result=duplicate\naccount=%s\nfinger=%s\n", AccountText(outcome.duplicateIdentity, map).c_str(),
                FingerName(outcome.duplicateSubFactor).c_str());
    return 1;
  }
  if (outcome.result == WINBIO_E_DUPLICATE_ENROLLMENT) {
    std::printf("result=duplicate\naccount=%s\nfinger=%u\n", account.c_str(), options.finger);
    return 1;
  }
  std::printf("result=%s\nmember=%s\n%s\n", outcome.result == WINBIO_E_DATABASE_FULL ? "full" : "failed",
              outcome.member.c_str(), DescribeHresult(outcome.result).c_str());
  if (outcome.rejectDetail != 0)
    std::printf("reject_detail=%u\nreject_reason=%s\n", outcome.rejectDetail, RejectReason(outcome.rejectDetail));
  if (run.Control().Interrupted()) std::printf("interrupted=1\n");
  return 1;
}

}  // namespace ferrowyn::tool
