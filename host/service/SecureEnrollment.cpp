// The identifier of a secure enrolment. The chip answers an authenticated enrolment begin
// with a nonce; the identifier the service commits is the session's MAC over it, which the
// chip can check with its own copy of the session keys and nobody without them can make.
#include "host/service/SecureSession.h"

#include "sdcp/Sdcp.h"

namespace ferrowyn::service {

bool SecureSession::EnrollmentId(std::span<const std::uint8_t, 32> nonce, std::array<std::uint8_t, 32>& id) const {
  id = {};
  if (!secure_) return false;
  const SdcpMacPart part{nonce.data(), nonce.size()};
  return SdcpMac(keys_.data(), "enroll", &part, 1, id.data(), id.size()) == SDCP_OK;
}

}  // namespace ferrowyn::service
