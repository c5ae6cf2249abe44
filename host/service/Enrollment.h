// An enrolment as the Biometric Service runs it on a unit: the contexts cleared, the
// storage asked whether the account has the finger already, the enrolment opened on the
// chip, one capture after another until the engine has its samples (a sample the sensor or
// the chip rejects is reported and taken again, and not counted), the chip's duplicate
// check, and the commit, which stores the record before the chip commits the template.
//
// A secure enrolment first begins with the chip's nonce; its identity is the session's
// MAC over that nonce (SecureSession::EnrollmentId), committed as a secure identifier. The
// account it belongs to is the caller's to remember (EnrollmentMap), since a secure
// identification names only the identifier.
//
// Whatever ends an enrolment early, the engine's enrolment is discarded, so nothing
// collected so far can be committed later.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "host/service/BiometricUnit.h"
#include "host/service/SecureSession.h"

namespace ferrowyn::service {

struct EnrollmentRequest {
  WINBIO_IDENTITY account{};                    // an account SID
  WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;       // the finger, 1 to 10
  const SecureSession* secureSession = nullptr; // a secure enrolment through this verified session
  std::size_t rejectsAllowed = 10;              // rejected samples before the enrolment gives up
};

// Reported on the unit thread as the enrolment goes.
struct EnrollmentEvents {
  std::function<void(std::size_t taken, std::size_t needed)> sampleTaken;
  std::function<void(std::size_t number, HRESULT result, WINBIO_REJECT_DETAIL rejectDetail)> sampleRejected;
};

struct EnrollmentOutcome {
  HRESULT result = E_FAIL;
  std::string member;                       // the member whose result ended the enrolment
  std::size_t samplesTaken = 0;
  std::size_t samplesNeeded = 0;
  std::size_t samplesRejected = 0;
  WINBIO_REJECT_DETAIL rejectDetail = 0;    // of the last rejected sample
  // The finger is enrolled already: who has it (the chip's answer).
  bool duplicate = false;
  WINBIO_IDENTITY duplicateIdentity{};
  WINBIO_BIOMETRIC_SUBTYPE duplicateSubFactor = 0;
  // A secure enrolment: the identifier committed.
  std::array<std::uint8_t, 32> secureId{};
};

EnrollmentOutcome Enroll(BiometricUnit& unit, const EnrollmentRequest& request, const EnrollmentEvents& events = {});

}  // namespace ferrowyn::service
