// Firmware download and the post-update reboot.
//
// 86/01 opens a session with the image's 8-byte trailer; 86/03 chunks must follow in order
// with no gap. The first 46/07 poll ends the data and starts the check, which answers
// "busy" for the configured number of polls and then its verdict, repeated on later polls:
// 1 when the image is long enough, ends with the announced trailer, and names this chip
// and these USB ids; 0 otherwise. A verified image is staged (in the persistent state, as
// a device keeps it in flash) and runs from the next boot: the reboot of 06/06 (no status
// block follows that command), or a power cycle. A new 86/01 drops a staged image, so a
// download that fails or is refused leaves the device on the firmware it runs.
#include <algorithm>

#include "sim/commands/Commands.h"

namespace ferrowyn::sim::commands {
namespace {

constexpr std::size_t kTrailerFromEnd = 136;
constexpr std::size_t kChipIdOffset = 518;
constexpr std::size_t kVendorIdOffset = 520;
constexpr std::size_t kProductIdOffset = 522;
constexpr std::size_t kMinimumImage = kProductIdOffset + 2;
constexpr std::uint8_t kBusy = 2;

std::uint8_t Verdict(const Device& device) {
  const DownloadActivity& download = device.activity.download;
  const std::vector<std::uint8_t>& image = download.image;
  if (image.size() < std::max(kMinimumImage, kTrailerFromEnd)) return 0;
  const auto trailer = image.begin() + static_cast<std::ptrdiff_t>(image.size() - kTrailerFromEnd);
  if (!std::equal(download.trailer.begin(), download.trailer.end(), trailer)) return 0;
  if (ReadU16(image, kChipIdOffset) != device.state.chipId) return 0;
  if (ReadU16(image, kVendorIdOffset) != device.state.vendorId) return 0;
  if (ReadU16(image, kProductIdOffset) != device.state.productId) return 0;
  return 1;
}

}  // namespace

void DownloadBegin(Device& device, Exchange& exchange) {
  DownloadActivity& download = device.activity.download;
  download = {};
  download.stage = DownloadActivity::Stage::Receiving;
  device.state.stagedFirmwareVersion.reset();
  std::copy(exchange.dataOut.begin(), exchange.dataOut.end(), download.trailer.begin());
}

// 86/03, u32 = image offset.
void DownloadChunk(Device& device, Exchange& exchange) {
  DownloadActivity& download = device.activity.download;
  if (download.stage != DownloadActivity::Stage::Receiving)
    return exchange.RefuseInState("download chunk with no download open");
  const std::uint64_t offset = exchange.block.parameter;
  if (offset != download.image.size()) {
    exchange.Fail(device_status::kDownloadOrder);
    exchange.stateViolation = "download chunk offset out of order";
    return;
  }
  if (offset + exchange.dataOut.size() > device.behaviour.maxImageSize) return exchange.Fail(device_status::kDownloadOrder);
  download.image.insert(download.image.end(), exchange.dataOut.begin(), exchange.dataOut.end());
}

// 46/07: 1 verified, 0 refused, 2 busy.
void DownloadStatus(Device& device, Exchange& exchange) {
  DownloadActivity& download = device.activity.download;
  exchange.dataIn = {0};
  switch (download.stage) {
    case DownloadActivity::Stage::None:
      return exchange.RefuseInState("download status with no download");
    case DownloadActivity::Stage::Receiving:
      download.stage = DownloadActivity::Stage::Verifying;
      download.busyPolls = 0;
      [[fallthrough]];
    case DownloadActivity::Stage::Verifying:
      if (download.busyPolls < device.behaviour.verifyBusyPolls) {
        ++download.busyPolls;
        exchange.dataIn[0] = kBusy;
        return;
      }
      download.verdict = Verdict(device);
      download.stage = DownloadActivity::Stage::Done;
      if (download.verdict == 1) {
        download.staged = true;
        download.stagedVersion = ReadU32(download.trailer, 4);
        device.state.stagedFirmwareVersion = download.stagedVersion;
      }
      [[fallthrough]];
    case DownloadActivity::Stage::Done:
      exchange.dataIn[0] = download.verdict;
      return;
  }
}

// 06/06: the device reboots (the bridge boots it after this handler) into a staged image,
// if one is there.
void PostUpdate(Device& device, Exchange& exchange) {
  (void)exchange;
  ++device.activity.postUpdates;
}

}  // namespace ferrowyn::sim::commands
