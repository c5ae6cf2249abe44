// The device's reset of what it is doing (start-up command and reboot) and its boot.
#include "sim/Device.h"

#include <string_view>

namespace ferrowyn::sim {
namespace {

// The running firmware as the secure boot measures it: the bridge has no image of its own,
// so it stands for one by its version and chip.
std::vector<std::uint8_t> FirmwareImage(const BridgeState& state) {
  constexpr std::string_view kName = "ferrowyn bridge firmware";
  std::vector<std::uint8_t> image(kName.begin(), kName.end());
  image.resize(kName.size() + 6);
  WriteU32(image, kName.size(), state.firmwareVersion);
  WriteU16(image, kName.size() + 4, state.chipId);
  return image;
}

}  // namespace

void Device::ResetVolatile() {
  activity.capture = {};
  activity.sample = {};
  activity.match = {};
  activity.enrol = {};
  activity.download = {};
  activity.displayMode = 0;
  activity.session = {};
  secure.DropPending();
}

void Device::Boot() {
  const bool captureArmed = activity.capture.armed;
  ResetVolatile();
  activity.capture.lostInBoot = captureArmed;
  tableAsRead.reset();
  tableReadOwed = true;
  if (state.stagedFirmwareVersion) {
    state.firmwareVersion = *state.stagedFirmwareVersion;
    state.romMode = false;
    state.stagedFirmwareVersion.reset();
  }
  secure.Boot(FirmwareImage(state));
}

}  // namespace ferrowyn::sim
