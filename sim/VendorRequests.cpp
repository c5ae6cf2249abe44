// The default pipe of the simulated bridge: vendor request 7 reads one 8-byte information
// block (the id in wValue), vendor request 0x33 erases one 4 KiB flash sector at
// (wIndex << 8) | (wValue >> 8), only while a verified download waits for the post-update
// reboot. Anything else is stalled and recorded as a violation.
#include <algorithm>

#include "sim/Bridge.h"

namespace ferrowyn::sim {
namespace {

constexpr std::uint8_t kVendorIn = 0xC0;   // device to host, vendor, device
constexpr std::uint8_t kVendorOut = 0x40;  // host to device, vendor, device
constexpr std::uint32_t kSectorSize = 0x1000;

}  // namespace

// Takes no lock itself; InfoBlock and ControlTransfer both hold lock_ when they call it. The block
// is cleared first, so bytes a case does not set read as zero, and an unknown id leaves it all
// zero and returns false.
bool Bridge::BuildInfoBlock(std::uint8_t id, std::array<std::uint8_t, 8>& block) const {
  const BridgeState& state = device_.state;
  block = {};
  switch (id) {
    case 8:
      WriteU16(block, 6, state.chipId);
      return true;
    case 10:
      // A device without application firmware reports version 0, so any image is newer.
      WriteU32(block, 0, state.romMode ? 0 : state.firmwareVersion);
      return true;
    case 11:
      block = state.versionText;
      return true;
    case 12:
      // The head fills bytes 0 to 3, so the mode bits follow at 4; byte 7 stays zero.
      std::copy(state.block12Head.begin(), state.block12Head.end(), block.begin());
      block[4] = state.modeBits;
      block[5] = state.protocolMajor;
      block[6] = state.protocolMinor;
      return true;
    case 13:
      block[0] = state.featureBits;
      return true;
    default:
      return false;
  }
}

bool Bridge::InfoBlock(std::uint8_t id, std::array<std::uint8_t, 8>& block) const {
  std::lock_guard guard(lock_);
  return BuildInfoBlock(id, block);
}

usb::TransferResult Bridge::Control(const usb::SetupPacket& setup, std::span<std::uint8_t> data, ULONG timeoutMs,
                                    After& after) {
  Transfer transfer{.number = ++transferCount_, .kind = TransferKind::Control, .phase = Phase::Control,
                    .setup = setup, .requested = setup.length, .timeoutMs = timeoutMs};
  std::vector<Fault> hits = TransferFaults(transfer.number);
  const std::vector<Fault> requestHits = VendorFaults(setup);
  hits.insert(hits.end(), requestHits.begin(), requestHits.end());
  Hold(hits, after);
  NTSTATUS status = STATUS_SUCCESS;
  if (Unavailable(hits, 0, status, after)) return Finish(std::move(transfer), status);

  if (setup.requestType == kVendorIn && setup.request == kRequestDeviceInfo) {
    std::array<std::uint8_t, 8> block{};
    if (!BuildInfoBlock(static_cast<std::uint8_t>(setup.value), block) || setup.value > 0xFF) {
      Violate(ViolationKind::VendorRequest, "information block " + std::to_string(setup.value) + " does not exist");
      return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);
    }
    if (setup.index != 0 || setup.length != block.size())
      Violate(ViolationKind::VendorRequest, "information block read with index " + std::to_string(setup.index) +
                                                ", length " + std::to_string(setup.length));
    // A host reads the capability block as it comes up; its host-slot choice reads the table next.
    if (setup.value == 13) device_.tableReadOwed = true;
    std::vector<std::uint8_t> sent(block.begin(), block.begin() + std::min<std::size_t>(block.size(), setup.length));
    const NTSTATUS result = OnTheBus(hits, sent, std::min<std::size_t>(data.size(), setup.length));
    std::copy(sent.begin(), sent.end(), data.begin());
    transfer.data = std::move(sent);
    return Finish(std::move(transfer), result);
  }

  if (setup.requestType == kVendorOut && setup.request == kRequestEraseFlash) {
    const std::uint32_t address = static_cast<std::uint32_t>(setup.index) << 8 | setup.value >> 8;
    if (setup.length != 0 || !data.empty())
      Violate(ViolationKind::VendorRequest, "flash erase with a data stage of " + std::to_string(setup.length));
    if (address % kSectorSize != 0 || address >= device_.behaviour.flashSize) {
      Violate(ViolationKind::VendorRequest, "flash erase of address " + std::to_string(address));
      return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);
    }
    // The flash is erased only between a verified download and the reboot into it.
    if (!device_.state.stagedFirmwareVersion) {
      Violate(ViolationKind::DeviceState, "flash erase with no verified download waiting for the post-update reboot");
      return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);
    }
    device_.activity.erasedAddresses.push_back(address);
    return Finish(std::move(transfer), STATUS_SUCCESS);
  }

  Violate(ViolationKind::VendorRequest, "request type " + std::to_string(setup.requestType) + ", request " +
                                            std::to_string(setup.request));
  return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);
}

}  // namespace ferrowyn::sim
