// The device behind the bridge's pipes: its persistent state, what it is doing now, and the
// exchange a command handler works on.
//
// Every command has one handler (commands/*.cpp). A handler sees the decoded block, the
// OUT data (for commands with OUT data it runs once that data has arrived) and the device;
// it fills the IN data (never more than the block asks for; the bridge trims) and the
// status byte. Handlers run under the bridge's lock, one at a time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/BridgeState.h"
#include "sim/Wire.h"

namespace ferrowyn::sim {

// Status bytes of the bridge's status block.
namespace device_status {
constexpr std::uint8_t kSuccess = 0x00;
constexpr std::uint8_t kFailure = 0x01;
constexpr std::uint8_t kInvalidParameter = 0x02;
constexpr std::uint8_t kBadLength = 0x03;
constexpr std::uint8_t kWrongState = 0x04;
constexpr std::uint8_t kSlotNotFree = 0x05;
constexpr std::uint8_t kEnrollIncomplete = 0x06;
constexpr std::uint8_t kNoSessionKeys = 0x07;
constexpr std::uint8_t kUnknownCommand = 0x08;
constexpr std::uint8_t kRomMode = 0x09;
constexpr std::uint8_t kDownloadOrder = 0x0A;
}  // namespace device_status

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
};

struct SampleActivity {
  bool ready = false;  // a captured sample waits for acceptance
  std::uint8_t purpose = 0;
};

struct EnrollActivity {
  bool open = false;
  std::uint8_t slot = 0;
  std::uint8_t collected = 0;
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
  DownloadActivity download;
  bool fingerPresent = false;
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

struct Device {
  BridgeState state;
  BridgeBehaviour behaviour;
  DeviceActivity activity;

  // Forgets what a command start-up or a reboot forgets: capture, sample, enrolment session,
  // download session, display mode. Templates, firmware and counters stay.
  void ResetVolatile();
};

struct Exchange {
  CommandBlock block;
  std::vector<std::uint8_t> dataOut;
  std::vector<std::uint8_t> dataIn;
  std::uint8_t status = device_status::kSuccess;
  std::uint32_t detail = 0;
  // Set by a handler that saw a parameter the command never takes; the bridge records it.
  const char* parameterViolation = nullptr;
  // The device refused the command outright: the bridge answers its refusal form (no IN
  // data, or the full length with the refusal verdict where the verdict is in the data).
  bool refused = false;

  void Fail(std::uint8_t statusByte) { status = statusByte; }
  void Refuse(std::uint8_t statusByte) {
    status = statusByte;
    refused = true;
  }
};

using CommandHandler = void (*)(Device& device, Exchange& exchange);

}  // namespace ferrowyn::sim
