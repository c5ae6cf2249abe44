// What the commands of the main job (enroll, list, delete, db, identify --secure) share:
// accounts as identities and as text, the verified secure connection they may need, and
// one run of the service stack with the home's database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/ferrowyn/Options.h"
#include "host/ferrowyn/SensorTouch.h"
#include "host/ferrowyn/ServiceRun.h"
#include "host/service/EnrollmentMap.h"
#include "host/service/SecureSession.h"

namespace ferrowyn::tool {

WINBIO_IDENTITY AccountIdentity(const std::vector<std::uint8_t>& sid);
// The account an identity names: a SID as text, a secure identifier through the map.
std::string AccountText(const WINBIO_IDENTITY& identity, const service::EnrollmentMap& map);
std::string FingerName(std::uint8_t finger);

// Opens the service stack with the home's database; prints why not and gives false.
bool OpenWithDatabase(ServiceRun& run, const Options& options, bool purge = false);
// Loads the service's map of secure enrolments; prints why not and gives false.
bool LoadEnrollmentMap(service::EnrollmentMap& map);
// Connects securely and verifies the answer against the bridge's test root; prints the
// failed check and gives false.
bool ConnectVerified(service::BiometricUnit& unit, service::SecureSession& session);
std::vector<std::uint8_t> BridgeTestRoot();

// The touch of the simulated sensor the capture commands make unless --touch off.
void TouchFor(const Options& options, sim::Bridge& bridge, std::optional<SensorTouch>& touch);

}  // namespace ferrowyn::tool
