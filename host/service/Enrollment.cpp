// The enrolment sequence (see Enrollment.h).
#include "host/service/Enrollment.h"

#include <cstring>

namespace ferrowyn::service {
namespace {

// The steps of one enrolment on the unit thread; each step records the member it called.
class EnrollmentRun {
 public:
  EnrollmentRun(BiometricUnit& unit, const EnrollmentRequest& request, const EnrollmentEvents& events,
                EnrollmentOutcome& outcome)
      : unit_(unit), pipeline_(unit.Pipeline()), request_(request), events_(events), outcome_(outcome) {}

  // The steps run in order and the first one to return false skips the rest. Discard then runs,
  // also when Begin refused before an enrolment was opened.
  void Run() {
    if (!Begin() || !CollectSamples() || !CheckDuplicate() || !Commit()) Discard();
  }

 private:
  // Successes are recorded too, so after a full run the outcome holds the commit's result.
  // Informational success codes also count as true here.
  bool Step(const char* member, HRESULT result) {
    unit_.Logged(member, result);
    outcome_.result = result;
    outcome_.member = member;
    return SUCCEEDED(result);
  }

  bool Secure() const { return request_.secureSession != nullptr; }

  bool Begin() {
    if (unit_.Options().adapters.storage) {
      // The account has this finger already: refused before anything reaches the chip.
      WINBIO_IDENTITY account = request_.account;
      // Not passed through Step, because a failing query is the normal case of a finger not stored
      // yet. Only S_OK stops the enrolment.
      const HRESULT known =
          unit_.Logged("Storage.QueryBySubject",
                       pipeline_->StorageInterface->QueryBySubject(pipeline_, &account, request_.subFactor));
      if (known == S_OK) {
        outcome_.result = WINBIO_E_DUPLICATE_ENROLLMENT;
        outcome_.member = "Storage.QueryBySubject";
        return false;
      }
    }
    SIZE_T needed = 0;
    if (!Step("Engine.QuerySampleHint", pipeline_->EngineInterface->QuerySampleHint(pipeline_, &needed))) return false;
    // The hint only feeds the progress report; the engine's own answer ends the capture loop, not
    // this number.
    outcome_.samplesNeeded = needed;
    if (Secure()) {
      PUCHAR nonce = nullptr;
      SIZE_T nonceSize = 0;
      if (!Step("Engine.CreateEnrollmentAuthenticated",
                pipeline_->EngineInterface->CreateEnrollmentAuthenticated(pipeline_, &nonce, &nonceSize)))
        return false;
      // The size is compared with 32 before the fixed-size span is formed over the nonce. A
      // failure here replaces the success that Step has just recorded.
      if (nonce == nullptr || nonceSize != outcome_.secureId.size() ||
          !request_.secureSession->EnrollmentId(std::span<const std::uint8_t, 32>(nonce, 32), outcome_.secureId))
        return Step("Engine.CreateEnrollmentAuthenticated", WINBIO_E_INVALID_DEVICE_STATE);
    }
    return Step("Engine.CreateEnrollment", pipeline_->EngineInterface->CreateEnrollment(pipeline_));
  }

  // Captures until the engine has every sample. A rejected capture or sample is reported
  // and taken again without counting it (the engine counts the updates it is given).
  bool CollectSamples() {
    for (;;) {
      WINBIO_REJECT_DETAIL reject = 0;
      const HRESULT captured = unit_.Capture(WINBIO_PURPOSE_ENROLL, &reject);
      if (captured == WINBIO_E_BAD_CAPTURE) {
        ++outcome_.samplesRejected;
        outcome_.rejectDetail = reject;
        // The number is that of the sample still wanted: with two samples taken, each rejection in
        // a row reports 3.
        if (events_.sampleRejected) events_.sampleRejected(outcome_.samplesTaken + 1, captured, reject);
        // With the default of 10 allowed, ten rejections are retried and the eleventh ends the
        // enrolment. The count runs over the whole enrolment and is not reset by a good sample.
        if (outcome_.samplesRejected > request_.rejectsAllowed) return Step("Engine.AcceptSampleData", captured);
        continue;
      }
      if (FAILED(captured)) {
        outcome_.result = captured;
        outcome_.member = LastFailedMember();
        return false;
      }
      WINBIO_REJECT_DETAIL detail = 0;
      const HRESULT updated = pipeline_->EngineInterface->UpdateEnrollment(pipeline_, &detail);
      if (!Step("Engine.UpdateEnrollment", updated)) return false;
      ++outcome_.samplesTaken;
      if (events_.sampleTaken) events_.sampleTaken(outcome_.samplesTaken, outcome_.samplesNeeded);
      // S_OK means the engine has enough; another success code, such as WINBIO_I_MORE_DATA, asks
      // for one more capture.
      if (updated == S_OK) return true;
    }
  }

  bool CheckDuplicate() {
    BOOLEAN duplicate = FALSE;
    if (!Step("Engine.CheckForDuplicate",
              pipeline_->EngineInterface->CheckForDuplicate(pipeline_, &outcome_.duplicateIdentity,
                                                            &outcome_.duplicateSubFactor, &duplicate)))
      return false;
    if (duplicate == FALSE) return true;
    outcome_.duplicate = true;
    // The call itself succeeded, so Step left a success code that must be overwritten; the member
    // it recorded still fits.
    outcome_.result = WINBIO_E_DUPLICATE_TEMPLATE;
    return false;
  }

  bool Commit() {
    WINBIO_IDENTITY identity = request_.account;
    if (Secure()) {
      // The account SID is dropped whole, so the committed identity carries nothing but the
      // identifier that Begin computed.
      identity = WINBIO_IDENTITY{};
      identity.Type = WINBIO_ID_TYPE_SECURE_ID;
      std::memcpy(identity.Value.SecureId, outcome_.secureId.data(), outcome_.secureId.size());
    }
    return Step("Engine.CommitEnrollment",
                pipeline_->EngineInterface->CommitEnrollment(pipeline_, &identity, request_.subFactor, nullptr, 0));
  }

  // Logged directly rather than through Step, which would overwrite the result and member that
  // explain the failure.
  void Discard() { unit_.Logged("Engine.DiscardEnrollment", pipeline_->EngineInterface->DiscardEnrollment(pipeline_)); }

  // The capture step logs its own members; the last one that failed ended the capture.
  std::string LastFailedMember() const {
    const std::vector<std::string> log = unit_.CallLog();
    for (auto line = log.rbegin(); line != log.rend(); ++line) {
      const std::size_t equals = line->find(" = 0x");
      // The marker is five characters long, so this looks at the first hex digit. A failed HRESULT
      // has its top bit set: 0x80004005 starts with 8 and matches, 0x00090001 does not. Letters
      // sort above 8 in ASCII. This depends on the log writing all eight digits.
      if (equals != std::string::npos && (*line)[equals + 5] >= '8') return line->substr(0, equals);
    }
    return "capture";
  }

  BiometricUnit& unit_;
  WINBIO_PIPELINE* pipeline_;
  const EnrollmentRequest& request_;
  const EnrollmentEvents& events_;
  EnrollmentOutcome& outcome_;
};

}  // namespace

EnrollmentOutcome Enroll(BiometricUnit& unit, const EnrollmentRequest& request, const EnrollmentEvents& events) {
  EnrollmentOutcome outcome;
  outcome.result = unit.ClearContexts();
  if (FAILED(outcome.result)) {
    outcome.member = "ClearContext";
    return outcome;
  }
  // The lambda writes to the local outcome by reference, so Run must not return before the lambda
  // has finished.
  unit.Run([&] { EnrollmentRun(unit, request, events, outcome).Run(); });
  return outcome;
}

}  // namespace ferrowyn::service
