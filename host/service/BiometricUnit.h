// One biometric unit as the Biometric Service runs it: its WINBIO_PIPELINE, the sensor
// handle opened through the I/O stand-in on the driver's biometric device interface for
// overlapped I/O (as the real service opens it), the unit thread every member runs on, and
// the orders in which the service calls the members: configure, activate, each operation
// with its ClearContext calls, deactivate, tear down.
//
// Every member call is also written to the unit's call log ("Engine.Attach = 0x00000000"),
// so a caller can check the orders. The unit keeps what the service keeps in memory only;
// secrets it is handed are never logged.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/service/AdapterLibrary.h"
#include "host/service/UnitDatabase.h"
#include "host/service/UnitThread.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBioAdapter.h"

namespace ferrowyn::service {

// Which adapters of the library the unit drives. A unit without the sensor adapter captures
// through the caller's capture step; one without the storage adapter has no database.
struct UnitAdapters {
  bool sensor = true;
  bool storage = true;
};

// The database the service registered for the unit.
struct DatabaseRegistration {
  GUID databaseId{};
  GUID dataFormat{};          // the engine's vendor format when left zero
  std::u16string filePath;    // a Windows path below the stand-in's root
  bool autoCreate = false;    // create the database when opening finds none
};

struct UnitOptions {
  UnitAdapters adapters;
  DatabaseRegistration database;
  // An identified account is reported only when the storage holds a record of it: the chip
  // gives its identities without their kind, so a GUID or a secure identifier ending in
  // four zero bytes would come back as an account. Never set it on a unit whose driver has
  // had a secure connection: the storage then hides the account records of a finger, so
  // every account would be refused.
  bool crossCheckIdentities = true;
  // How long the sensor adapter's capture may wait for a finger before the unit cancels it
  // (stand-in milliseconds); the driver can hold a capture without polling.
  DWORD captureTimeoutMs = INFINITE;
};

// The outcome of a verification or an identification.
struct MatchOutcome {
  HRESULT result = E_FAIL;
  WINBIO_REJECT_DETAIL rejectDetail = 0;
  BOOLEAN match = 0;                      // verification only
  WINBIO_IDENTITY identity{};             // identification only
  WINBIO_BIOMETRIC_SUBTYPE subFactor = 0; // identification only
  std::array<std::uint8_t, 32> authentication{};  // authenticated identification: a copy
  SIZE_T authenticationSize = 0;
};

class BiometricUnit {
 public:
  // Supplies the sample of one operation: called on the unit thread with the purpose, it
  // captures and hands the sample to the engine, and returns the result and reject detail.
  using CaptureStep = std::function<HRESULT(BiometricUnit& unit, WINBIO_BIR_PURPOSE purpose,
                                            WINBIO_REJECT_DETAIL* rejectDetail)>;

  BiometricUnit(AdapterLibrary& library, UnitOptions options = {});
  ~BiometricUnit();  // deactivates and tears down what is still up
  BiometricUnit(const BiometricUnit&) = delete;
  BiometricUnit& operator=(const BiometricUnit&) = delete;

  // Opens the sensor handle: the first enabled biometric reader interface, overlapped.
  HRESULT OpenSensor();
  // Attach, extended information, pipeline init and database open, in the service's order;
  // stops at the first failure and leaves what succeeded for TearDown.
  HRESULT Configure();
  HRESULT Activate();
  HRESULT Deactivate();
  // Cleanup, close the database, Detach storage, engine, sensor; close the sensor handle.
  HRESULT TearDown();

  // ClearContext on sensor, engine and storage, before each operation.
  HRESULT ClearContexts();
  // The operations: ClearContext x3, the capture step, then the engine member.
  MatchOutcome Verify(const WINBIO_IDENTITY& identity, WINBIO_BIOMETRIC_SUBTYPE subFactor);
  MatchOutcome Identify();
  MatchOutcome IdentifyAuthenticated(const std::array<std::uint8_t, 32>& nonce);

  // The capture step; by default the sensor adapter's capture cycle.
  void SetCaptureStep(CaptureStep step) { captureStep_ = std::move(step); }
  // Runs the capture step, on the unit thread (for operations built outside the unit).
  HRESULT Capture(WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL* rejectDetail) {
    return captureStep_(*this, purpose, rejectDetail);
  }
  // The sensor adapter's cycle: StartCapture, wait on its event (cancelling the capture
  // when the wait times out), FinishCapture, then PushDataToEngine.
  HRESULT SensorCaptureCycle(WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL* rejectDetail);

  // Runs a call on the unit thread and waits for it.
  void Run(const std::function<void()>& call) { thread_.Run(call); }
  // From any thread: the sensor adapter's Cancel, which cancels every request of the
  // process on the sensor handle.
  HRESULT Cancel();

  WINBIO_PIPELINE* Pipeline() { return &pipeline_; }
  AdapterLibrary& Library() { return library_; }
  const UnitOptions& Options() const { return options_; }
  std::vector<std::string> CallLog() const;
  void ClearCallLog();
  // Records one member call (name and result) in the call log and returns the result.
  HRESULT Logged(const char* member, HRESULT result);

 private:
  HRESULT OpenDatabase();
  // ClearContext x3, then on the unit thread the capture step and, when it succeeded, `match`.
  MatchOutcome RunMatch(WINBIO_BIR_PURPOSE purpose, const std::function<void(MatchOutcome&)>& match);

  AdapterLibrary& library_;
  UnitOptions options_;
  WINBIO_PIPELINE pipeline_{};
  UnitThread thread_;
  CaptureStep captureStep_;
  bool sensorAttached_ = false;
  bool engineAttached_ = false;
  bool storageAttached_ = false;
  bool databaseOpen_ = false;
  DatabaseClaim databaseClaim_;
  bool active_ = false;
  mutable std::mutex logLock_;
  std::vector<std::string> callLog_;
};

}  // namespace ferrowyn::service
