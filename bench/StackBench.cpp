// One identification and one enrolment through the whole stack (service host, sensor,
// engine and storage adapters, I/O stand-in, driver, USB stand-in), each against the same
// transfers sent straight at the bridge.
#include "bench/Enrolled.h"
#include "bench/Figures.h"
#include "bench/Measure.h"
#include "bench/Registry.h"
#include "bench/ServiceOnDriver.h"
#include "host/service/Enrollment.h"

namespace ferrowyn::bench {
namespace {

constexpr char kStackIdentify[] = "identify/whole_stack";
constexpr char kDeviceIdentify[] = "identify/whole_stack_transfers_at_bridge";
constexpr char kStackEnrol[] = "enrol/whole_stack";
constexpr char kDeviceEnrol[] = "enrol/whole_stack_transfers_at_bridge";

constexpr sim::FingerId kNewFinger = 50;
constexpr WINBIO_BIOMETRIC_SUBTYPE kNewSubFactor = 4;

bool Identify(ServiceOnDriver& stack) {
  stack.Bridge().PlaceFinger(sim::Finger::WithNumber(kEnrolledFinger));
  const service::MatchOutcome outcome = stack.Unit().Identify();
  stack.Bridge().LiftFinger();
  return outcome.result == S_OK && outcome.subFactor == kEnrolledSubFactor;
}

void StackIdentify(benchmark::State& state) {
  ServiceOnDriver stack(EnrolledBridge());
  MeasureHost(state, stack.Bridge(),
              {.operation = [&] { return Identify(stack); }, .what = "an identification through the stack"});
}

void DeviceIdentify(benchmark::State& state) {
  ServiceOnDriver stack(EnrolledBridge());
  Replay replay = Record(stack.Bridge(), [&] { return Identify(stack); }, "an identification through the stack");
  MeasureReplay(state, stack.Bridge(), replay, kEnrolledFinger);
}

// An empty device and database; each enrolment is undone (record and template) outside the
// measurement, so every one starts from the same state.
sim::BridgeConfig EmptyBridge() {
  sim::BridgeConfig config;
  config.state.enrollSamples = 4;
  return config;
}

bool Enrol(ServiceOnDriver& stack) {
  service::EnrollmentRequest request;
  request.account = AccountSid(2);
  request.subFactor = kNewSubFactor;
  stack.Bridge().PlaceFinger(sim::Finger::WithNumber(kNewFinger));
  const service::EnrollmentOutcome outcome = service::Enroll(stack.Unit(), request);
  stack.Bridge().LiftFinger();
  return outcome.result == S_OK && outcome.samplesTaken == outcome.samplesNeeded;
}

void Undo(ServiceOnDriver& stack, const sim::BridgeState& empty) {
  HRESULT deleted = E_FAIL;
  stack.Unit().Run([&] {
    WINBIO_IDENTITY account = AccountSid(2);
    deleted = stack.Pipeline().StorageInterface->DeleteRecord(&stack.Pipeline(), &account, kNewSubFactor);
  });
  Require(deleted == S_OK, "the enrolment's record could not be deleted");
  WaitForQuiet(stack.Bridge());
  stack.Bridge().UpdateState([&](sim::BridgeState& state) { state = empty; });
  stack.Bridge().ClearLog();
}

void StackEnrol(benchmark::State& state) {
  ServiceOnDriver stack(EmptyBridge(), true);
  const sim::BridgeState empty = stack.Bridge().State();
  MeasureHost(state, stack.Bridge(),
              {.operation = [&] { return Enrol(stack); },
               .what = "an enrolment through the stack",
               .after = [&] { Undo(stack, empty); }});
}

void DeviceEnrol(benchmark::State& state) {
  ServiceOnDriver stack(EmptyBridge(), true);
  const sim::BridgeState empty = stack.Bridge().State();
  Replay replay = Record(stack.Bridge(), [&] { return Enrol(stack); }, "an enrolment through the stack");
  MeasureReplay(state, stack.Bridge(), replay, kNewFinger,
                [&] { stack.Bridge().UpdateState([&](sim::BridgeState& s) { s = empty; }); });
  // The database still holds the first enrolment's record: undo it before the unit goes.
  Undo(stack, empty);
}

void Counts(Suite& suite, const std::string& prefix, const char* stack, const char* device) {
  suite.Count(prefix + ".stack.requests", "control requests the adapters sent to the driver", stack, "requests");
  suite.Count(prefix + ".stack.transfers", "USB transfers through the stack", stack, "transfers");
  suite.Count(prefix + ".stack.control_transfers", "USB control transfers among them", stack, "control_transfers");
  suite.Count(prefix + ".stack.commands", "command exchanges through the stack", stack, "commands");
  suite.Count(prefix + ".stack.at_bridge.transfers", "USB transfers of the same exchange at the bridge", device,
              "transfers");
  suite.Count(prefix + ".stack.at_bridge.control_transfers", "USB control transfers among them", device,
              "control_transfers");
}

}  // namespace

void RegisterStackIdentify(Suite& suite) {
  suite.Add(kStackIdentify, StackIdentify);
  suite.Add(kDeviceIdentify, DeviceIdentify);
  suite.CpuRatio("identify.stack_vs_device_cpu",
                 "CPU of an identification through the whole stack / the same transfers at the bridge", kStackIdentify,
                 kDeviceIdentify);
  suite.CpuRatio("identify.stack_vs_driver_cpu",
                 "CPU of an identification through the whole stack / through the driver's control codes alone",
                 kStackIdentify, "identify/control_codes_through_driver");
  Counts(suite, "identify", kStackIdentify, kDeviceIdentify);
}

void RegisterStackEnrol(Suite& suite) {
  suite.Add(kStackEnrol, StackEnrol);
  suite.Add(kDeviceEnrol, DeviceEnrol);
  suite.CpuRatio("enrol.stack_vs_device_cpu",
                 "CPU of an enrolment (4 samples and the commit) through the whole stack / the same transfers at the "
                 "bridge",
                 kStackEnrol, kDeviceEnrol);
  Counts(suite, "enrol", kStackEnrol, kDeviceEnrol);
}

}  // namespace ferrowyn::bench
