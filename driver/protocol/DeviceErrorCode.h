// The driver's 32-bit detail code for a failed device command, and the status table that
// feeds its low 16 bits.
//
// DeviceErrorCode = 0xE0000000 | error id << 20 | step << 16 | Win32 error. The error id
// names the command, the step where the exchange failed, and the Win32 error is
// StatusToWin32Error of the NTSTATUS that step produced (0 for a status outside the
// table). The top nibble 1110 gives the code the form of a customer NTSTATUS of error
// severity, so the commands that return it as their result can hand it on as a status.
#pragma once

#include <cstdint>

#include "platform/base/Status.h"

// Error ids, one per exchange the driver makes, plus two used only by size tests of the
// template pass-through handlers.
enum DeviceCommandId : std::uint8_t {
  kIdConnect = 0x00,
  kIdReadConnectResponse = 0x01,
  kIdReconnect = 0x02,
  kIdReadReconnectResponse = 0x03,
  kIdEnrollBeginSecure = 0x04,
  kIdEnrollCommitSecure = 0x05,
  kIdIdentifySecureNonce = 0x06,   // first exchange of the secure identify
  kIdIdentifySecureResult = 0x07,  // second exchange of the secure identify
  kIdEnrollBegin = 0x08,
  kIdEnrollCommit = 0x09,
  kIdIdentify = 0x0A,
  kIdStartCapture = 0x0B,
  kIdGetCaptureStatus = 0x0C,
  kIdAbortCapture = 0x0D,
  kIdAcceptSample = 0x0E,
  kIdCheckDuplicate = 0x0F,
  kIdDeleteTemplate = 0x10,
  kIdReadTemplates = 0x11,
  kIdDownloadBegin = 0x12,
  kIdDownloadChunk = 0x13,
  kIdDownloadStatus = 0x14,
  kIdPostUpdate = 0x15,
  kIdStartup = 0x16,
  kIdGetDeviceInfo = 0x17,
  kIdOp11 = 0x18,
  kIdOp15 = 0x19,
  kIdDisplayMode = 0x1A,
  kIdDeleteTemplateSizeTest = 0x1F,
  kIdReadTemplatesSizeTest = 0x2F,
};

// Where an exchange failed.
enum ExchangeStep : std::uint8_t {
  kStepArguments = 1,       // STATUS_INVALID_PARAMETER or STATUS_INVALID_BUFFER_SIZE
  kStepCommandBlock = 2,    // the block write's status
  kStepDataPhase = 3,       // the data transfer's status, or a short IN data phase
  kStepStatusBlock = 4,     // the status read's status, or a short status block
  kStepStatusByte = 5,      // STATUS_DATA_ERROR
  kStepDownloadVerdict = 6  // low 16 bits 1 (device reported failure) or 2 (still busy)
};

// The 13 pairs of the driver's status table; any other status gives 0. The table is a
// constant: nothing writes it, so lookups need no lock.
std::uint32_t StatusToWin32Error(NTSTATUS status);

constexpr std::uint32_t MakeDeviceErrorCode(std::uint8_t errorId, std::uint8_t step, std::uint32_t win32Error) {
  return 0xE0000000u | static_cast<std::uint32_t>(errorId) << 20 | static_cast<std::uint32_t>(step & 0x0F) << 16 |
         (win32Error & 0xFFFFu);
}

inline std::uint32_t DeviceErrorCode(std::uint8_t errorId, std::uint8_t step, NTSTATUS status) {
  return MakeDeviceErrorCode(errorId, step, StatusToWin32Error(status));
}

static_assert(MakeDeviceErrorCode(kIdDeleteTemplate, kStepStatusByte, ERROR_CRC) == 0xE1050017u);
static_assert(MakeDeviceErrorCode(kIdReadTemplatesSizeTest, kStepArguments, ERROR_INVALID_PARAMETER) == 0xE2F10057u);
