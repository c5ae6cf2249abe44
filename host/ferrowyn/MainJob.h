// What the commands of the main job (enroll, list, delete, db, identify --secure) share:
// accounts as identities and as text, the verified secure connection they may need, and
// one run of the service stack with the home's database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/ferrowyn/Interruption.h"
#include "host/ferrowyn/Options.h"
#include "host/ferrowyn/SensorTouch.h"
#include "host/ferrowyn/ServiceRun.h"
#include "host/service/CaptureControl.h"
#include "host/service/EnrollmentMap.h"
#include "host/service/SecureSession.h"

namespace ferrowyn::tool {

WINBIO_IDENTITY AccountIdentity(const std::vector<std::uint8_t>& sid);
// The account an identity names: a SID as text, a secure identifier through the map.
std::string AccountText(const WINBIO_IDENTITY& identity, const service::EnrollmentMap& map);
std::string FingerName(std::uint8_t finger);

// One run of a main-job command: the capture control with the options' time-out (and
// Ctrl-C), the service's map of secure enrolments and the service stack.
class MainJobRun {
 public:
  explicit MainJobRun(const Options& options);
  MainJobRun(const MainJobRun&) = delete;
  MainJobRun& operator=(const MainJobRun&) = delete;

  // Loads the map and opens the stack, with the home's database when asked (`purge`: made
  // even where the device holds templates); the unit captures through the control. Prints
  // why not and gives false.
  bool Open(bool withDatabase, bool purge = false);

  service::BiometricUnit& Unit() { return service_.Unit(); }
  WINBIO_PIPELINE* Pipeline() { return service_.Unit().Pipeline(); }
  service::EnrollmentMap& Map() { return map_; }
  service::CaptureControl& Control() { return control_; }
  // Touches the simulated sensor for the captures to come, unless --touch off.
  void Touch(std::optional<SensorTouch>& touch);

 private:
  const Options& options_;
  service::CaptureControl control_;
  Interruption interruption_;
  service::EnrollmentMap map_;
  ServiceRun service_;
};
// Connects securely and verifies the answer against the bridge's test root; prints the
// failed check and gives false.
bool ConnectVerified(service::BiometricUnit& unit, service::SecureSession& session);


}  // namespace ferrowyn::tool
