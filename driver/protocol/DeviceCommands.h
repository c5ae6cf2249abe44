// The table of device commands: for every exchange the driver makes, its block bytes 0
// and 1, its data phase, whether a non-zero status byte fails it, and its error id.
//
// The exchange (Exchange.h) builds the block from one of these entries and the caller's
// parameter bytes, so a command's wire form is written down once, here. A data length of
// 0 with a data phase means "the caller's length".
#pragma once

#include <cstdint>

#include "driver/protocol/CommandFraming.h"
#include "driver/protocol/DeviceErrorCode.h"

enum class DataPhase : std::uint8_t { None, Out, In };

struct DeviceCommand {
  std::uint8_t ClassAndDirection;
  std::uint8_t Opcode;
  DataPhase Phase;
  std::uint16_t DataLength;  // fixed length of the data phase; 0 = the caller's length
  bool StatusTested;         // a non-zero status byte fails the command
  bool HasStatusBlock;       // false only for the post-update command
  std::uint8_t ErrorId;

  constexpr bool DirectionMatchesPhase() const {
    const bool out = (ClassAndDirection & kCommandDataOut) != 0;
    const bool in = (ClassAndDirection & kCommandDataIn) != 0;
    return out == (Phase == DataPhase::Out) && in == (Phase == DataPhase::In);
  }
};

namespace device_commands {

// Secure connection and the host-binding dependent commands.
constexpr DeviceCommand kConnect{0x85, 0x01, DataPhase::Out, 101, true, true, kIdConnect};
constexpr DeviceCommand kReadConnectResponse{0x45, 0x02, DataPhase::In, 0, true, true, kIdReadConnectResponse};
constexpr DeviceCommand kReconnect{0x85, 0x03, DataPhase::Out, 34, true, true, kIdReconnect};
constexpr DeviceCommand kReadReconnectResponse{0x45, 0x04, DataPhase::In, 0, true, true, kIdReadReconnectResponse};
constexpr DeviceCommand kEnrollBeginSecure{0x45, 0x09, DataPhase::In, 32, true, true, kIdEnrollBeginSecure};
// Commit data is 32 bytes, 49 on a host-bound device: the caller's length.
constexpr DeviceCommand kEnrollCommitSecure{0x85, 0x0A, DataPhase::Out, 0, true, true, kIdEnrollCommitSecure};
constexpr DeviceCommand kIdentifySecureNonce{0x85, 0x0B, DataPhase::Out, 32, true, true, kIdIdentifySecureNonce};
constexpr DeviceCommand kIdentifySecureResult{0x45, 0x0C, DataPhase::In, 74, false, true, kIdIdentifySecureResult};
constexpr DeviceCommand kEnrollCommit{0x85, 0x21, DataPhase::Out, 0, true, true, kIdEnrollCommit};
constexpr DeviceCommand kIdentify{0x45, 0x22, DataPhase::In, 42, false, true, kIdIdentify};
constexpr DeviceCommand kCheckDuplicate{0x45, 0x10, DataPhase::In, 34, false, true, kIdCheckDuplicate};

// Plain commands of the protocol object.
constexpr DeviceCommand kEnrollBegin{0x05, 0x20, DataPhase::None, 0, true, true, kIdEnrollBegin};
constexpr DeviceCommand kStartCapture{0x05, 0x05, DataPhase::None, 0, true, true, kIdStartCapture};
constexpr DeviceCommand kGetCaptureStatus{0x45, 0x06, DataPhase::In, 5, true, true, kIdGetCaptureStatus};
constexpr DeviceCommand kAbortCapture{0x05, 0x07, DataPhase::None, 0, true, true, kIdAbortCapture};
constexpr DeviceCommand kAcceptSample{0x45, 0x08, DataPhase::In, 9, false, true, kIdAcceptSample};

// Template table: through the protocol object or the channel.
constexpr DeviceCommand kDeleteTemplate{0x05, 0x0F, DataPhase::None, 0, true, true, kIdDeleteTemplate};
constexpr DeviceCommand kReadTemplates{0x45, 0x0E, DataPhase::In, 0, true, true, kIdReadTemplates};

// Firmware update.
constexpr DeviceCommand kDownloadBegin{0x86, 0x01, DataPhase::Out, 8, true, true, kIdDownloadBegin};
constexpr DeviceCommand kDownloadChunk{0x86, 0x03, DataPhase::Out, 0, true, true, kIdDownloadChunk};
constexpr DeviceCommand kDownloadStatus{0x46, 0x07, DataPhase::In, 1, true, true, kIdDownloadStatus};
constexpr DeviceCommand kPostUpdate{0x06, 0x06, DataPhase::None, 0, false, false, kIdPostUpdate};

// Channel commands.
constexpr DeviceCommand kStartup{0x05, 0x13, DataPhase::None, 0, true, true, kIdStartup};
constexpr DeviceCommand kGetDeviceInfo{0x45, 0x0D, DataPhase::In, 2, true, true, kIdGetDeviceInfo};
constexpr DeviceCommand kOp11{0x05, 0x11, DataPhase::None, 0, true, true, kIdOp11};
constexpr DeviceCommand kOp15{0x05, 0x15, DataPhase::None, 0, true, true, kIdOp15};
constexpr DeviceCommand kDisplayMode{0x05, 0x16, DataPhase::None, 0, true, true, kIdDisplayMode};

constexpr DeviceCommand kAll[] = {
    kConnect,
    kReadConnectResponse,
    kReconnect,
    kReadReconnectResponse,
    kEnrollBeginSecure,
    kEnrollCommitSecure,
    kIdentifySecureNonce,
    kIdentifySecureResult,
    kEnrollCommit,
    kIdentify,
    kCheckDuplicate,
    kEnrollBegin,
    kStartCapture,
    kGetCaptureStatus,
    kAbortCapture,
    kAcceptSample,
    kDeleteTemplate,
    kReadTemplates,
    kDownloadBegin,
    kDownloadChunk,
    kDownloadStatus,
    kPostUpdate,
    kStartup,
    kGetDeviceInfo,
    kOp11,
    kOp15,
    kDisplayMode,
};

constexpr bool TableIsConsistent() {
  for (const DeviceCommand& command : kAll) {
    if (!command.DirectionMatchesPhase()) return false;
    if (command.Phase == DataPhase::None && command.DataLength != 0) return false;
    const std::uint8_t base = command.ClassAndDirection & 0x3F;
    if (base != kCommandClassDevice && base != kCommandClassFirmware) return false;
  }
  return true;
}
static_assert(TableIsConsistent(), "direction bits, data phase and class of every command agree");
static_assert(sizeof(kAll) / sizeof(kAll[0]) == 27);

}  // namespace device_commands
