// Shared steps of the main job's commands.
#include "host/ferrowyn/MainJob.h"

#include <cstdio>
#include <cstring>

#include "host/ferrowyn/HresultText.h"
#include "host/ferrowyn/SidText.h"
#include "host/ferrowyn/UnitDatabase.h"

namespace ferrowyn::tool {
namespace {
constexpr std::uint32_t kDefaultTouchMs = 200;
}  // namespace

WINBIO_IDENTITY AccountIdentity(const std::vector<std::uint8_t>& sid) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_SID;
  identity.Value.AccountSid.Size = static_cast<ULONG>(std::min(sid.size(), kMaxSidSize));
  std::memcpy(identity.Value.AccountSid.Data, sid.data(), identity.Value.AccountSid.Size);
  return identity;
}

std::string AccountText(const WINBIO_IDENTITY& identity, const service::EnrollmentMap& map) {
  if (identity.Type == WINBIO_ID_TYPE_SID) {
    const std::size_t size = std::min<std::size_t>(identity.Value.AccountSid.Size, kMaxSidSize);
    return FormatSid({identity.Value.AccountSid.Data, size}).value_or("unknown");
  }
  if (identity.Type == WINBIO_ID_TYPE_SECURE_ID) {
    std::array<std::uint8_t, 32> id{};
    std::memcpy(id.data(), identity.Value.SecureId, id.size());
    if (const auto entry = map.Find(id)) return FormatSid(entry->account).value_or("unknown");
  }
  return "unknown";
}

std::string FingerName(std::uint8_t finger) { return finger == 0xFF ? "any" : std::to_string(finger); }

MainJobRun::MainJobRun(const Options& options)
    : options_(options),
      control_(options.timeoutSeconds ? *options.timeoutSeconds * 1000u : service::kNoCaptureTimeout),
      interruption_(control_) {}

bool MainJobRun::Open(bool withDatabase, bool purge) {
  if (!map_.Load()) {
    std::fprintf(stderr, "ferrowyn: the map of secure enrolments is damaged\n");
    return false;
  }
  std::string error;
  if (!service_.Open(options_, error, withDatabase ? DatabasePlan(purge) : UnitPlan{})) {
    std::fprintf(stderr, "ferrowyn: %s\n", error.c_str());
    return false;
  }
  service_.Unit().SetCaptureStep(control_.Step());
  return true;
}

void MainJobRun::Touch(std::optional<SensorTouch>& touch) {
  if (!options_.noTouch)
    touch.emplace(service_.Bridge(), options_.touchDelayMs.value_or(kDefaultTouchMs), options_.bridge.finger);
}

bool ConnectVerified(service::BiometricUnit& unit, service::SecureSession& session) {
  service::ConnectFacts facts;
  HRESULT result = E_FAIL;
  const service::SecureCheck check = session.Connect(unit, facts, result);
  if (check == service::SecureCheck::kNone) return true;
  std::printf("result=failed\nverified=0\nfailed_check=%s\n", service::SecureCheckName(check));
  if (FAILED(result)) std::printf("%s\n", DescribeHresult(result).c_str());
  return false;
}

}  // namespace ferrowyn::tool
