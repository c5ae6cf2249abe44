// Capture and sample acceptance.
//
// The sensor model is simple: a capture is armed by 05/05 and answers its status polls with
// "waiting for a finger" until a finger is placed, then "acquiring" for the configured
// number of polls, then "captured" (sticky until the next start or abort). A captured
// capture leaves a sample of the finger on the sensor that 45/08 accepts once. A poll or
// an abort with no capture armed, and a sample taken with none captured, are refused;
// only a capture the device lost in a reboot is answered "restart" (and its abort taken),
// so the host starts it again.
//
// An accepted sample of an enrolment purpose (4, 8, 16) needs an open enrolment: the first
// one gives the enrolment its finger, later ones of that finger count it down (samples past
// the needed count are taken and not counted), one of another finger is refused with
// verdict 10 and not counted. An accepted sample of a match purpose (1, 2, 0x80) becomes the
// match candidate of the next identification.
#include <algorithm>

#include "sim/commands/Commands.h"

namespace ferrowyn::sim::commands {
namespace {

bool KnownPurpose(std::uint8_t purpose) {
  return purpose == 1 || purpose == 2 || purpose == 4 || purpose == 8 || purpose == 16 || purpose == 0x80;
}

bool EnrolPurpose(std::uint8_t purpose) { return purpose == 4 || purpose == 8 || purpose == 16; }

// The enrolment a device opens by itself for an enrolment sample (BridgeBehaviour knob).
void OpenOnFreeSlot(Device& device) {
  const auto& slots = device.state.slots;
  const auto free = std::find_if(slots.begin(), slots.end(), [](const TemplateSlot& slot) { return slot.inUse == 0; });
  if (free == slots.end()) return;
  device.activity.enrol = {.open = true, .slot = static_cast<std::uint8_t>(free - slots.begin())};
}

}  // namespace

// 05/05 p2 = purpose: (re)arms the capture; a sample not yet accepted is dropped.
void StartCapture(Device& device, Exchange& exchange) {
  const std::uint8_t purpose = exchange.block.p2;
  if (!KnownPurpose(purpose)) {
    exchange.parameterViolation = "capture purpose";
    exchange.Fail(device_status::kInvalidParameter);
    return;
  }
  device.activity.capture = {.armed = true, .purpose = purpose};
  device.activity.sample = {};
}

// 45/06 p2 = purpose: status byte and the polls since the start (u32).
void GetCaptureStatus(Device& device, Exchange& exchange) {
  CaptureActivity& capture = device.activity.capture;
  if (!capture.armed && capture.lostInBoot) {
    exchange.dataIn.assign(5, 0);
    exchange.dataIn[0] = capture_status::kRestart;
    return;
  }
  if (!capture.armed) return exchange.RefuseInState("capture status with no capture armed");
  if (exchange.block.p2 != capture.purpose) exchange.parameterViolation = "capture purpose differs from the start";
  ++capture.polls;
  std::uint8_t status = capture_status::kCaptured;
  if (capture.captured) {
    status = capture_status::kCaptured;
  } else if (!device.activity.fingerPresent) {
    capture.acquiringPolls = 0;
    status = capture_status::kWaitingForFinger;
  } else if (capture.acquiringPolls < device.behaviour.acquirePolls) {
    ++capture.acquiringPolls;
    status = capture_status::kAcquiring;
  } else {
    capture.captured = true;
    device.activity.sample = {.ready = true, .purpose = capture.purpose, .finger = device.activity.finger};
  }
  exchange.dataIn.assign(5, 0);
  exchange.dataIn[0] = status;
  WriteU32(exchange.dataIn, 1, capture.polls);
}

// 05/07 p2 = purpose: disarms the capture.
void AbortCapture(Device& device, Exchange& exchange) {
  const CaptureActivity& capture = device.activity.capture;
  if (!capture.armed && !capture.lostInBoot) return exchange.RefuseInState("capture abort with no capture armed");
  if (exchange.block.p2 != capture.purpose) exchange.parameterViolation = "capture purpose differs from the start";
  device.activity.capture = {};
  device.activity.sample = {};
}

// 45/08 p2 = purpose: takes the captured sample. Reply: verdict (0 taken, the reject code
// (7 by default) for one missing or poor or with no enrolment open, 10 another finger than
// the enrolment's), samples collected
// and still needed in the enrolment, quality, coverage, and the u32 count of samples taken
// since power-up.
void AcceptSample(Device& device, Exchange& exchange) {
  constexpr std::uint8_t kOtherFinger = 10;
  const std::uint8_t kNoSample = device.behaviour.rejectCode;
  exchange.dataIn.assign(9, 0);
  SampleActivity& sample = device.activity.sample;
  if (!sample.ready) {
    exchange.dataIn[0] = kNoSample;
    exchange.Fail(device_status::kWrongState);
    exchange.stateViolation = "sample accepted with none captured";
    return;
  }
  const std::uint8_t purpose = exchange.block.p2;
  if (purpose != sample.purpose) exchange.parameterViolation = "sample purpose differs from the capture";
  const FingerId finger = sample.finger;
  sample = {};
  ++device.activity.samplesAccepted;
  WriteU32(exchange.dataIn, 5, device.activity.samplesAccepted);

  EnrollActivity& enrol = device.activity.enrol;
  const std::uint8_t needed = device.state.enrollSamples;
  if (!EnrolPurpose(purpose)) {
    device.activity.match = {.ready = true, .finger = finger, .purpose = purpose};
  } else {
    if (!enrol.open && device.behaviour.autoOpenEnrolment) OpenOnFreeSlot(device);
    if (!enrol.open) {
      exchange.dataIn[0] = kNoSample;
      exchange.Fail(device_status::kWrongState);
      return;
    }
    if (enrol.finger == kNoFinger) enrol.finger = finger;
    if (finger != enrol.finger) {
      exchange.dataIn[0] = kOtherFinger;
      exchange.Fail(device_status::kFailure);
    } else if (enrol.collected < needed) {
      ++enrol.collected;
    }
    exchange.dataIn[1] = enrol.collected;
    exchange.dataIn[2] = static_cast<std::uint8_t>(needed - std::min(needed, enrol.collected));
  }
  exchange.dataIn[3] = 80;   // quality
  exchange.dataIn[4] = 100;  // coverage
}

bool RejectSample(Device& device, Exchange& exchange, std::uint8_t verdict) {
  if (!device.activity.sample.ready) return false;
  device.activity.sample = {};
  exchange.dataIn.assign(9, 0);
  exchange.dataIn[0] = verdict;
  const EnrollActivity& enrol = device.activity.enrol;
  if (enrol.open) {
    const std::uint8_t needed = device.state.enrollSamples;
    exchange.dataIn[1] = enrol.collected;
    exchange.dataIn[2] = static_cast<std::uint8_t>(needed - std::min(needed, enrol.collected));
  }
  exchange.dataIn[3] = 20;  // quality of a bad capture
  WriteU32(exchange.dataIn, 5, device.activity.samplesAccepted);
  exchange.Fail(device_status::kFailure);
  return true;
}

bool ScriptCaptureStatus(Device& device, Exchange& exchange, std::uint8_t status) {
  CaptureActivity& capture = device.activity.capture;
  if (!capture.armed) return false;
  ++capture.polls;
  exchange.dataIn.assign(5, 0);
  exchange.dataIn[0] = status;
  WriteU32(exchange.dataIn, 1, capture.polls);
  return true;
}

}  // namespace ferrowyn::sim::commands
