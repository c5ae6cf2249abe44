// An identification driven through the driver's control codes (capture, accept sample,
// identify, post match), as the adapters send them, against the same transfers sent
// straight at the bridge.
#include "bench/DriverOnBridge.h"
#include "bench/Enrolled.h"
#include "bench/Figures.h"
#include "bench/Measure.h"
#include "bench/Registry.h"
#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "platform/winbio/WinBio.h"

namespace ferrowyn::bench {
namespace {

constexpr char kDriver[] = "identify/control_codes_through_driver";
constexpr char kDevice[] = "identify/same_transfers_at_bridge";
constexpr char kBareRequest[] = "request/answered_from_memory";
constexpr std::uint8_t kIdentifyPurpose = 2;

Bytes CaptureParameters() {
  Bytes parameters(sizeof(WINBIO_CAPTURE_PARAMETERS), 0);
  parameters[0] = static_cast<std::uint8_t>(parameters.size());
  parameters[4] = kIdentifyPurpose;
  le::Store16(parameters, 6, WINBIO_ANSI_381_FORMAT_OWNER);
  le::Store16(parameters, 8, WINBIO_ANSI_381_FORMAT_TYPE);
  parameters[28] = WINBIO_DATA_FLAG_RAW;
  return parameters;
}

// The four requests of one identification; false when one fails or the finger is not found.
bool IdentifyThroughDriver(DriverOnBridge& stack) {
  static const Bytes parameters = CaptureParameters();
  Bytes capture(161), sample(9), identity(74);
  Bytes none;
  stack.Bridge().PlaceFinger(sim::Finger::WithNumber(kEnrolledFinger));
  const bool captured = stack.Send(IOCTL_BIOMETRIC_CAPTURE_DATA, parameters, capture) == STATUS_SUCCESS;
  stack.Bridge().LiftFinger();
  const std::uint8_t purpose[] = {kIdentifyPurpose};
  const std::uint8_t match[] = {0};
  return captured && stack.Send(IOCTL_MOC_ACCEPT_SAMPLE, purpose, sample) == STATUS_SUCCESS && sample[0] == 0 &&
         stack.Send(IOCTL_MOC_IDENTIFY, {}, identity) == STATUS_SUCCESS && identity[0] == 0 &&
         stack.Send(IOCTL_MOC_POST_MATCH_RESULT, match, none) == STATUS_SUCCESS;
}

void ThroughDriver(benchmark::State& state) {
  DriverOnBridge stack(EnrolledBridge());
  MeasureHost(state, stack.Bridge(),
              {.operation = [&] { return IdentifyThroughDriver(stack); }, .what = "an identification"});
}

void AtBridge(benchmark::State& state) {
  DriverOnBridge stack(EnrolledBridge());
  Replay replay = Record(stack.Bridge(), [&] { return IdentifyThroughDriver(stack); }, "an identification");
  MeasureReplay(state, stack.Bridge(), replay, kEnrolledFinger);
}

// A request the driver answers from what it holds, without the device: what carrying one
// request through the I/O and framework stand-ins and back costs.
void BareRequest(benchmark::State& state) {
  DriverOnBridge stack(EnrolledBridge());
  Bytes parameters(sizeof(moc::DeviceParameters));
  for (auto _ : state)
    Require(stack.Send(IOCTL_MOC_GET_DEVICE_PARAMETERS, {}, parameters) == STATUS_SUCCESS,
            "the device parameters request failed");
  Require(stack.Bridge().TransferCount() == 0 || stack.Bridge().Transfers().empty(),
          "the device parameters request reached the device");
}

}  // namespace

void RegisterDriverIdentify(Suite& suite) {
  suite.Add(kDriver, ThroughDriver);
  suite.Add(kDevice, AtBridge);
  suite.CpuRatio("identify.driver_vs_device_cpu",
                 "CPU of an identification through the driver's control codes / the same transfers at the bridge",
                 kDriver, kDevice);
  suite.Add(kBareRequest, BareRequest);
  suite.Derived({"identify.driver_vs_its_bare_requests",
                 "CPU of an identification through the driver / as many requests answered from memory (the share of "
                 "carrying the requests alone)",
                 [](const Results& results, double& value) {
                   const Measured* driver = results.Find(kDriver);
                   const Measured* bare = results.Find(kBareRequest);
                   if (!driver || !bare || bare->cpuSeconds <= 0) return false;
                   value = driver->cpuSeconds / (driver->Counter("requests") * bare->cpuSeconds);
                   return true;
                 }});
  suite.Count("identify.driver.requests", "control requests the client sent per identification", kDriver, "requests");
  suite.Count("identify.driver.transfers", "USB transfers per identification through the driver", kDriver, "transfers");
  suite.Count("identify.driver.control_transfers", "USB control transfers among them", kDriver, "control_transfers");
  suite.Count("identify.driver.commands", "command exchanges per identification through the driver", kDriver,
              "commands");
  suite.Count("identify.driver.at_bridge.transfers", "USB transfers of the same exchange at the bridge", kDevice, "transfers");
  suite.Count("identify.driver.at_bridge.control_transfers", "USB control transfers among them", kDevice, "control_transfers");
}

}  // namespace ferrowyn::bench
