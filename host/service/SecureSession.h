// The service's side of a secure connection. The relay in the adapter checks nothing but the
// model certificate's bytes, so the service verifies the device's answer before it trusts
// the unit: the certificate chain up to the trust anchor it was configured with, the model's
// signature over the device key, the device's signature over the firmware claim, the session
// keys from its own key pair and both randoms, and the connect MAC over the claim hash. A
// reconnect's MAC and each authenticated identification's value are checked against the
// session's MAC key.
//
// The host key pair, the master secret and the session keys live only in this object's
// memory; they are wiped when they are done with, when a check fails and when the object
// goes. Any failed check leaves the session not secure, and nothing is then accepted from it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/service/BiometricUnit.h"

namespace ferrowyn::service {

// The checks, in the order they are made; the first that fails is reported.
enum class SecureCheck {
  kNone,             // every check passed
  kRequest,          // the sensor adapter's ConnectSecure failed
  kLayout,           // the answer block does not hold its parts
  kChain,            // the certificates do not chain up to the trust anchor
  kModelSignature,   // the model key did not sign the device key
  kDeviceSignature,  // the device key did not sign the firmware claim
  kKeys,             // no session keys could be derived
  kConnectMac,       // the connect MAC is not the session's
  kReconnectMac,     // a reconnect's MAC is not the session's
  kNotSecure,        // a reconnect or identification without a verified connect
};
const char* SecureCheckName(SecureCheck check);

// What a verified connect showed.
struct ConnectFacts {
  ULONG modelCertificateSize = 0;
  ULONG intermediateCa1Size = 0;
  ULONG intermediateCa2Size = 0;
  std::array<std::uint8_t, 32> firmwareHash{};
  std::vector<std::uint8_t> modelCertificate;  // DER, as verified
};

class SecureSession {
 public:
  // `trustAnchor`: the DER certificate the chain must reach (a test root in tests).
  explicit SecureSession(std::vector<std::uint8_t> trustAnchor);
  ~SecureSession();
  SecureSession(const SecureSession&) = delete;
  SecureSession& operator=(const SecureSession&) = delete;

  // A connect through the unit's sensor adapter and the checks of its answer. On a failed
  // check the HRESULT is the adapter's result (S_OK when the request itself succeeded).
  SecureCheck Connect(BiometricUnit& unit, ConnectFacts& facts, HRESULT& result);
  // A reconnect with a new host random, its MAC checked.
  SecureCheck Reconnect(BiometricUnit& unit, ConnectFacts& facts, HRESULT& result);
  // Whether an authenticated identification's value is the session's MAC over the nonce and
  // the secure identity (constant-time). False without a verified connect.
  bool CheckIdentification(std::span<const std::uint8_t, 32> nonce, std::span<const std::uint8_t, 32> identity,
                           std::span<const std::uint8_t> value) const;
  // The identifier of a secure enrolment: the session's "enroll" MAC over the chip's
  // enrolment nonce. False without a verified connect (SecureEnrollment.cpp).
  bool EnrollmentId(std::span<const std::uint8_t, 32> nonce, std::array<std::uint8_t, 32>& id) const;
  bool Secure() const { return secure_; }
  // Forgets the session: the keys are wiped and nothing is accepted until the next connect.
  void End();

 private:
  // The checks of a connect answer block, as the relay laid it out, for the host values held.
  SecureCheck VerifyConnect(std::span<const std::uint8_t> block, ConnectFacts& facts);
  HRESULT Send(BiometricUnit& unit, std::span<const std::uint8_t> parameters, std::vector<std::uint8_t>& block);

  std::vector<std::uint8_t> trustAnchor_;
  std::array<std::uint8_t, 97> hostKeyPair_{};  // public key, then private scalar
  std::array<std::uint8_t, 32> hostRandom_{};
  std::array<std::uint8_t, 64> keys_{};         // MAC key, then AES key
  ConnectFacts facts_;
  bool secure_ = false;
};

}  // namespace ferrowyn::service
