// `ferrowyn identify` and `ferrowyn verify`: one capture through the service's unit (sensor
// adapter, engine adapter, driver, bridge) and the engine's verdict.
//
// The capture runs the service's timed cycle: --timeout cancels a capture that sees no
// finger, Ctrl-C cancels the capture under way. Output: result=match with account= and
// finger=; result=no-match; or result=failed with the failing member (member=), its
// hresult= and meaning, the reject detail when there is one, and timed_out=1 or
// interrupted=1 when the capture was cancelled so.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/HresultText.h"
#include "host/ferrowyn/Interruption.h"
#include "host/ferrowyn/SensorTouch.h"
#include "host/ferrowyn/ServiceRun.h"
#include "host/ferrowyn/SidText.h"
#include "host/service/CaptureControl.h"

namespace ferrowyn::tool {
namespace {

constexpr std::uint32_t kDefaultTouchMs = 200;

// The member whose failure ended the operation: the last failed entry of the call log.
std::string FailingMember(const service::BiometricUnit& unit) {
  const std::vector<std::string> log = unit.CallLog();
  for (auto line = log.rbegin(); line != log.rend(); ++line) {
    const std::size_t equals = line->find(" = ");
    if (equals != std::string::npos && std::strtoul(line->c_str() + equals + 3, nullptr, 16) >= 0x80000000ul)
      return line->substr(0, equals);
  }
  return "none";
}

std::string FingerText(std::uint8_t finger) { return finger == 0xFF ? "any" : std::to_string(finger); }

struct Verdict {
  HRESULT result = E_FAIL;
  bool matched = false;
  WINBIO_REJECT_DETAIL rejectDetail = 0;
  std::string account;
  std::string finger;
};

// Runs one operation on a fresh service stack; prints and returns the exit status.
template <class Operation>
int RunMatch(const Options& options, Operation operation) {
  service::CaptureControl control(options.timeoutSeconds ? *options.timeoutSeconds * 1000u
                                                         : service::kNoCaptureTimeout);
  Interruption interruption(control);
  ServiceRun run;
  std::string error;
  if (!run.Open(options, error)) {
    std::fprintf(stderr, "ferrowyn: %s\n", error.c_str());
    return 1;
  }
  run.Unit().SetCaptureStep(control.Step());
  std::optional<SensorTouch> touch;
  if (!options.noTouch) touch.emplace(run.Bridge(), options.touchDelayMs.value_or(kDefaultTouchMs), options.bridge.finger);
  const Verdict outcome = operation(run.Unit());
  touch.reset();

  if (outcome.result == WINBIO_E_UNKNOWN_ID || outcome.result == WINBIO_E_NO_MATCH ||
      (SUCCEEDED(outcome.result) && !outcome.matched)) {
    std::printf("result=no-match\n");
    return 1;
  }
  if (SUCCEEDED(outcome.result)) {
    std::printf("result=match\naccount=%s\nfinger=%s\n", outcome.account.c_str(), outcome.finger.c_str());
    return 0;
  }
  std::printf("result=failed\nmember=%s\n%s\n", FailingMember(run.Unit()).c_str(),
              DescribeHresult(outcome.result).c_str());
  if (outcome.rejectDetail != 0) std::printf("reject_detail=%u\n", outcome.rejectDetail);
  if (control.LastEnd() == service::CaptureEnd::kTimedOut) std::printf("timed_out=1\n");
  if (control.Interrupted()) std::printf("interrupted=1\n");
  return 1;
}

}  // namespace

int RunIdentify(const Options& options) {
  return RunMatch(options, [](service::BiometricUnit& unit) {
    const service::MatchOutcome outcome = unit.Identify();
    Verdict verdict{outcome.result, SUCCEEDED(outcome.result), outcome.rejectDetail, {}, {}};
    if (SUCCEEDED(outcome.result)) {
      const std::size_t size = std::min<std::size_t>(outcome.identity.Value.AccountSid.Size, kMaxSidSize);
      const auto sid = outcome.identity.Type == WINBIO_ID_TYPE_SID
                           ? FormatSid({outcome.identity.Value.AccountSid.Data, size})
                           : std::nullopt;
      verdict.account = sid.value_or("unknown");
      verdict.finger = FingerText(outcome.subFactor);
    }
    return verdict;
  });
}

int RunVerify(const Options& options) {
  return RunMatch(options, [&options](service::BiometricUnit& unit) {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = static_cast<ULONG>(options.account.size());
    std::memcpy(identity.Value.AccountSid.Data, options.account.data(), options.account.size());
    const service::MatchOutcome outcome = unit.Verify(identity, options.finger);
    return Verdict{outcome.result, SUCCEEDED(outcome.result) && outcome.match != 0, outcome.rejectDetail,
                   FormatSid(options.account).value_or("unknown"), FingerText(options.finger)};
  });
}

}  // namespace ferrowyn::tool
