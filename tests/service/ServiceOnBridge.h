// The fixture of the service tests: the driver on the simulated bridge under the framework
// host, the adapter library loaded by the service host, and one unit over the driver's
// sensor handle. Its capture step takes a real capture through the driver (the finger the
// test chose placed on the bridge) and hands the reply's sample to the engine, as the
// sensor adapter does.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/service/ServiceHost.h"
#include "sim/Bridge.h"
#include "sim/Finger.h"
#include "tests/support/AccountSid.h"
#include "tests/support/BridgeDriverTest.h"

namespace service_test {

using ferrowyn::testing::AccountSid;
using ferrowyn::testing::AccountSidBytes;
// A secure identifier whose bytes are all non-zero.
std::array<std::uint8_t, 32> SecureIdBytes(std::uint8_t first);

// Fingers of the default state: slot 0 holds account 1 under sub-factor 3, slot 1 a secure
// identifier under sub-factor 2.
inline constexpr ferrowyn::sim::FingerId kAccountFinger = 40;
inline constexpr ferrowyn::sim::FingerId kSecureFinger = 41;
inline constexpr WINBIO_BIOMETRIC_SUBTYPE kAccountSubFactor = 3;
inline constexpr WINBIO_BIOMETRIC_SUBTYPE kSecureSubFactor = 2;
ferrowyn::sim::BridgeState DefaultState();

// The input of IOCTL_BIOMETRIC_CAPTURE_DATA for a purpose, in the standard format.
std::vector<std::uint8_t> CaptureParameters(WINBIO_BIR_PURPOSE purpose);

// The adapters a unit of these tests drives: the engine alone, the test capturing.
ferrowyn::service::UnitOptions EngineOnly();

class ServiceOnBridge : public ferrowyn::testing::BridgeDriverTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Brings the driver up on a bridge of `state`, loads the library, configures and
  // activates a unit with the driver capture as its capture step.
  // `beforeConfigure` may change the unit's pipeline (its tables) first.
  void StartService(const ferrowyn::sim::BridgeState& state = DefaultState(),
                    ferrowyn::service::UnitOptions options = EngineOnly(),
                    const std::function<void(ferrowyn::service::BiometricUnit&)>& beforeConfigure = {});
  // The capture step: IOCTL_BIOMETRIC_CAPTURE_DATA on the unit's sensor handle with
  // finger_ on the sensor, then the engine's AcceptSampleData on the reply's sample.
  HRESULT DriverCapture(ferrowyn::service::BiometricUnit& unit, WINBIO_BIR_PURPOSE purpose,
                        WINBIO_REJECT_DETAIL* rejectDetail);
  // After a new database purged the device: account 1's record stored through the unit's
  // storage and its template put back in the bridge's slot 0, as an enrolment leaves them.
  void RestoreAccountEnrolment();
  // The driver's record of the last match result posted to it (0xFF before any).
  UCHAR PostedMatchResult() const;

  WINBIO_ENGINE_INTERFACE& Engine() { return *library_->EngineInterface(); }
  WINBIO_PIPELINE* Pipeline() { return unit_->Pipeline(); }

  // The model certificate the bridge presents; by default one of its own making.
  std::optional<ferrowyn::sim::ModelCredentials> model_;
  ferrowyn::sim::Finger finger_ = ferrowyn::sim::Finger::WithNumber(kAccountFinger);
  // When set, changes the sample of each capture before the engine sees it.
  std::function<void(std::vector<std::uint8_t>&)> alterSample_;
  std::vector<std::uint8_t> lastSample_;
  // Stand-in time after which the capture step cancels a capture still pending.
  DWORD captureCancelAfterMs_ = INFINITE;
  std::unique_ptr<ferrowyn::service::AdapterLibrary> library_;
  std::unique_ptr<ferrowyn::service::BiometricUnit> unit_;
};

}  // namespace service_test
