// What the simulated bridge is: its persistent device state (identity, information blocks,
// features, enrolment parameters, template slots, the seed of its keys), the shape of its USB
// interface, the knobs of its simple behaviours and, optionally, model credentials given from
// outside. BridgeState is what a state file keeps; the rest belongs to one run.
//
// The information blocks of vendor request 7 are not stored raw: they are built from the
// fields below (block 8 carries the chip id, block 10 the firmware version, block 11 a
// version text, block 12 the mode bits and protocol version, block 13 the feature bits).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/usb/UsbBackend.h"
#include "sim/Finger.h"
#include "sim/Secret.h"
#include "platform/wdf/WdfUsb.h"

namespace ferrowyn::sim {

// Feature bits of information block 13, byte 0.
constexpr std::uint8_t kFeatureHostBinding = 0x01;
constexpr std::uint8_t kFeatureFlag2 = 0x04;
constexpr std::uint8_t kFeatureDisplayModeCommands = 0x08;
constexpr std::uint8_t kFeatureHashedIdentity = 0x10;

constexpr std::size_t kTemplateRecordSize = 35;           // without host binding
constexpr std::size_t kHostBoundTemplateRecordSize = 52;  // with host binding

// One template slot as the device keeps it. The table view of a slot is its record:
// inUse, identityKind, subFactor, identity, and with host binding hostSlot and hostId. The
// identity is kept raw, as committed: matches and duplicates answer it so, and the table
// shows its SHA-256 instead where the hashed-identity feature is on and the kind is 1.
struct TemplateSlot {
  std::uint8_t inUse = 0;  // 1 used, 0 free; any other value is kept as it is
  std::uint8_t identityKind = 0;
  std::uint8_t subFactor = 0;
  std::array<std::uint8_t, 32> identity{};
  std::uint8_t hostSlot = 0;
  std::array<std::uint8_t, 16> hostId{};
  FingerId finger = kNoFinger;  // the bridge's own: the finger the template was enrolled from

  bool operator==(const TemplateSlot&) const = default;
};

struct BridgeState {
  std::uint16_t vendorId = 0x1234;
  std::uint16_t productId = 0x5678;
  std::uint16_t revision = 0x0100;
  ULONG traits = WDF_USB_DEVICE_TRAIT_AT_HIGH_SPEED | WDF_USB_DEVICE_TRAIT_REMOTE_WAKE_CAPABLE;

  std::uint16_t chipId = 0x1A2B;                       // block 8 bytes 6, 7
  std::uint32_t firmwareVersion = 0x02040007;          // block 10 bytes 0..3, byte 3 most significant
  std::array<std::uint8_t, 8> versionText{'S', 'I', 'M', '-', '0', '0', '0', '1'};  // block 11
  std::array<std::uint8_t, 4> block12Head{1, 0, 0, 0};  // block 12 bytes 0..3
  std::uint8_t modeBits = 0x01;                        // block 12 byte 4
  std::uint8_t protocolMajor = 4;                      // block 12 byte 5
  std::uint8_t protocolMinor = 2;                      // block 12 byte 6
  std::uint8_t featureBits = 0;                        // block 13 byte 0

  std::uint8_t enrollSamples = 12;  // samples per enrolment; the device-information reply says this + 1
  std::uint8_t capacity = 10;       // template slots
  std::vector<TemplateSlot> slots = std::vector<TemplateSlot>(10);  // `capacity` of them (the bridge resizes)
  bool romMode = false;             // no valid application firmware
  // A downloaded image that passed its check: the next boot (the post-update reboot, a
  // power cycle, the next plug-in) runs it. Kept in flash, so it survives power loss.
  std::optional<std::uint32_t> stagedFirmwareVersion;
  std::uint64_t secureSeed = 0x5EED;  // the model and device keys follow from it

  bool HostBinding() const { return (featureBits & kFeatureHostBinding) != 0; }
  bool HashedIdentity() const { return (featureBits & kFeatureHashedIdentity) != 0; }
  void SetFeature(std::uint8_t bit, bool on) {
    featureBits = static_cast<std::uint8_t>(on ? (featureBits | bit) : (featureBits & ~bit));
  }
  // Changes the slot count; slots beyond the new count are dropped, new ones are free.
  void SetCapacity(std::uint8_t count) {
    capacity = count;
    slots.resize(count);
  }
  std::size_t RecordSize() const { return HostBinding() ? kHostBoundTemplateRecordSize : kTemplateRecordSize; }

  bool operator==(const BridgeState&) const = default;
};

// Interface 0 as the device presents it. The bridge answers commands only on bulkOut and
// bulkIn; a pipe list may hold more pipes (or lack some) for the pipe-discovery cases.
struct UsbShape {
  bool hasInterface0 = true;
  std::vector<usb::PipeDescriptor> pipes{{0x01, usb::PipeType::Bulk, 512},
                                         {0x82, usb::PipeType::Bulk, 512},
                                         {0x83, usb::PipeType::Interrupt, 64},
                                         {0x84, usb::PipeType::Interrupt, 64}};
  std::uint8_t bulkOut = 0x01;
  std::uint8_t bulkIn = 0x82;
};

// Knobs of the simple device behaviours.
struct BridgeBehaviour {
  std::uint32_t acquirePolls = 1;        // capture-status polls answering "busy" once a finger is down
  std::uint32_t verifyBusyPolls = 2;     // download-status polls answering "busy" before the verdict
  std::uint32_t flashSize = 0x200000;    // erase addresses must lie below
  std::uint32_t maxImageSize = 0x100000; // download chunks must end below
  // A reconnect without session keys succeeds with an all-zero MAC (the keys stay absent).
  bool acceptReconnectWithoutKeys = false;
  // An enrolment sample with no enrolment open opens one on the first free slot.
  bool autoOpenEnrolment = false;
  // The verdict byte of a sample the device refuses (none captured, poor, no enrolment).
  std::uint8_t rejectCode = 7;
};

// A model certificate and its key from outside (for instance the certificate a host has
// built in). Without them the bridge makes its own model CA and model certificate.
struct ModelCredentials {
  std::vector<std::uint8_t> certificate;    // DER
  Secret<32> privateKey;                    // P-256 scalar, big-endian
  std::vector<std::uint8_t> caCertificate;  // DER of the issuer, reported as the model CA
};

struct BridgeConfig {
  BridgeState state;
  UsbShape usb;
  BridgeBehaviour behaviour;
  std::optional<ModelCredentials> model;
};

}  // namespace ferrowyn::sim
