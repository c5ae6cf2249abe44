// The device behind the bridge's pipes: its persistent state, what it is doing now, and the
// exchange a command handler works on.
//
// Every command has one handler (commands/*.cpp). A handler sees the decoded block, the
// OUT data (for commands with OUT data it runs once that data has arrived) and the device;
// it fills the IN data (never more than the block asks for; the bridge trims) and the
// status byte. Handlers run under the bridge's lock, one at a time.
//
// Fingers: a capture takes the finger on the sensor into its sample. An accepted sample of an
// enrolment purpose feeds the open enrolment (whose finger is that of its first sample); one
// of a match purpose becomes the match candidate that the next identification consumes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/BridgeState.h"
#include "sim/DeviceStatus.h"
#include "sim/Finger.h"
#include "sim/Wire.h"
#include "sim/secure/SecureDevice.h"

namespace ferrowyn::sim {

// Capture status bytes (first byte of the 45/06 reply).
namespace capture_status {
constexpr std::uint8_t kCaptured = 0;
constexpr std::uint8_t kWaitingForFinger = 1;
constexpr std::uint8_t kRestart = 2;
constexpr std::uint8_t kAcquiring = 3;
}  // namespace capture_status

struct CaptureActivity {
  bool armed = false;
  std::uint8_t purpose = 0;
  std::uint32_t polls = 0;         // status polls since the last start
  std::uint32_t acquiringPolls = 0;
  bool captured = false;           // sticky until the next start or abort
  bool lostInBoot = false;         // a boot dropped the armed capture: a poll answers "restart"
};

struct SampleActivity {
  bool ready = false;  // a captured sample waits for acceptance
  std::uint8_t purpose = 0;
  FingerId finger = kNoFinger;
};

// An accepted sample of a match purpose, waiting for an identification.
struct MatchCandidate {
  bool ready = false;
  FingerId finger = kNoFinger;
  std::uint8_t purpose = 0;
};

// The host's use of the secure connection since its start-up command: a host that has
// connected (or reconnected) uses the secure forms of enrolment and identification.
struct SessionActivity {
  bool secure = false;
};

struct EnrollActivity {
  bool open = false;
  std::uint8_t slot = 0;
  std::uint8_t collected = 0;
  bool secure = false;              // opened by the authenticated begin
  FingerId finger = kNoFinger;      // the finger of the first good sample
  std::array<std::uint8_t, 32> nonce{};  // the authenticated begin's nonce
};

struct DownloadActivity {
  enum class Stage : std::uint8_t { None, Receiving, Verifying, Done };
  Stage stage = Stage::None;
  std::array<std::uint8_t, 8> trailer{};
  std::vector<std::uint8_t> image;
  std::uint32_t busyPolls = 0;
  std::uint8_t verdict = 0;  // 1 verified, 0 refused
  bool staged = false;       // a verified image waits for the post-update reboot
  std::uint32_t stagedVersion = 0;
};

// What the device does and has done since power-up (not kept in the state file).
struct DeviceActivity {
  CaptureActivity capture;
  SampleActivity sample;
  EnrollActivity enrol;
  MatchCandidate match;
  DownloadActivity download;
  SessionActivity session;
  bool fingerPresent = false;
  FingerId finger = kNoFinger;   // the finger on the sensor, while fingerPresent
  std::uint32_t identifies = 0;  // identifications answered, plain and authenticated
  std::uint8_t lastLockCode = 0; // lock code of the last identification
  std::uint8_t displayMode = 0;  // last display mode received; 0 before any
  std::uint32_t startups = 0;
  std::uint32_t op11 = 0;
  std::uint32_t op15 = 0;
  std::uint32_t displayModeCommands = 0;
  std::uint32_t postUpdates = 0;
  std::uint32_t samplesAccepted = 0;
  std::vector<std::uint32_t> erasedAddresses;  // flash sectors erased, in order
  bool suspended = false;
  std::uint32_t suspends = 0;
  std::uint32_t resumes = 0;
};

struct Device;

// What a command can change on the device, kept to put back.
struct DeviceSnapshot {
  BridgeState state;
  DeviceActivity activity;
  std::optional<std::vector<TemplateSlot>> tableAsRead;
  bool tableReadOwed = true;
  secure::SessionState session;
};

struct Device {
  BridgeState state;
  BridgeBehaviour behaviour;
  DeviceActivity activity;
  secure::SecureDevice secure;
  // The template table as the host last read it when it came up (the first table read
  // after an information-block-13 read): the host slot it chose follows from it.
  std::optional<std::vector<TemplateSlot>> tableAsRead;
  bool tableReadOwed = true;

  // Forgets what a command start-up or a reboot forgets: capture, sample, match candidate,
  // enrolment session, download session, display mode, pending secure answers. Templates,
  // firmware, counters and the secure-session keys stay.
  void ResetVolatile();
  // A boot of the firmware: a staged image becomes the running firmware, then what
  // ResetVolatile forgets, and a new firmware key; the secure session is gone.
  void Boot();

  DeviceSnapshot Save() const { return {state, activity, tableAsRead, tableReadOwed, secure.SaveSession()}; }
  void Restore(const DeviceSnapshot& saved) {
    state = saved.state;
    activity = saved.activity;
    tableAsRead = saved.tableAsRead;
    tableReadOwed = saved.tableReadOwed;
    secure.RestoreSession(saved.session);
  }
};

struct Exchange {
  CommandBlock block;
  std::vector<std::uint8_t> dataOut;
  std::vector<std::uint8_t> dataIn;
  std::uint8_t status = device_status::kSuccess;
  std::uint32_t detail = 0;
  // Set by a handler that saw a parameter the command never takes, a command its state does
  // not allow from a correct host, or a host slot other than the one the device gave the
  // host; the bridge records them.
  const char* parameterViolation = nullptr;
  const char* stateViolation = nullptr;
  const char* hostSlotViolation = nullptr;
  const char* readLengthViolation = nullptr;
  // The device refused the command outright: the bridge answers its refusal form (no IN
  // data, or the full length with the refusal verdict where the verdict is in the data).
  bool refused = false;

  void Fail(std::uint8_t statusByte) { status = statusByte; }
  void Refuse(std::uint8_t statusByte) {
    status = statusByte;
    refused = true;
  }
  // Refused because the device's state does not allow the command.
  void RefuseInState(const char* why) {
    Refuse(device_status::kWrongState);
    stateViolation = why;
  }
};

using CommandHandler = void (*)(Device& device, Exchange& exchange);

}  // namespace ferrowyn::sim
