// The pass-through handlers: the device-command control codes of the adapters, carried to
// the device through the session's protocol object.
//
// PassThroughControl (a member of CBioDev) calls one handler per request with DeviceLock
// held. A handler takes the request's buffers with GetRequestBuffers, tests their sizes,
// runs one device operation and completes the request itself. It returns 0 on success or
// a DeviceErrorCode: the error id of its size test with step 1 when a size is wrong
// (nothing is sent, the request completes with STATUS_INVALID_PARAMETER), or the code the
// failed device operation wrote (the request completes with that operation's status). The
// codes go no further than the trace; the adapter sees the completion status and the
// information value.
//
// Enrolment begin, enrolment commit and identification have a plain and a secure handler;
// PassThroughControl takes the secure one once the session's SecureSessionFlag is set.
#pragma once

#include <cstddef>

#include "driver/protocol/DeviceErrorCode.h"
#include "driver/transport/CDevSession.h"
#include "platform/wdf/Wdf.h"

// The request's buffers, for the handlers to judge. The caller sets the four values to
// none/0 first. A request that is not a device control keeps them; a direction of length
// 0, or one whose retrieval failed (the output is then not retrieved after a failed
// input), gives none and 0.
void GetRequestBuffers(WDFREQUEST request, PVOID* inputBuffer, std::size_t* inputLength, PVOID* outputBuffer,
                       std::size_t* outputLength);

// The lock state of the active console session: 0 locked, 1 unlocked, the value the query
// gave for another state, 255 when the query gave none. Never fails.
#include "driver/power/ConsoleLockState.h"

// The lock code of both identifications: 1 when the console session is locked, else 2.
constexpr UCHAR kConsoleLocked = 1;
constexpr UCHAR kConsoleNotLocked = 2;
constexpr UCHAR ConsoleLockCode(ULONG consoleLockState) {
  return consoleLockState == 0 ? kConsoleLocked : kConsoleNotLocked;
}

// The handlers, one per code and form. Each completes its request.
ULONG HandleConnectSecure(CDevSession* session, WDFREQUEST request);
ULONG HandleEnrollBeginSecure(CDevSession* session, WDFREQUEST request);
ULONG HandleEnrollBegin(CDevSession* session, WDFREQUEST request);
ULONG HandleEnrollCommitSecure(CDevSession* session, WDFREQUEST request);
ULONG HandleEnrollCommit(CDevSession* session, WDFREQUEST request);
ULONG HandleIdentifySecure(CDevSession* session, WDFREQUEST request);
ULONG HandleIdentify(CDevSession* session, WDFREQUEST request);
ULONG HandleAcceptSample(CDevSession* session, WDFREQUEST request);
ULONG HandleCheckDuplicate(CDevSession* session, WDFREQUEST request);
ULONG HandleReadTemplates(CDevSession* session, WDFREQUEST request);
ULONG HandleDeleteTemplate(CDevSession* session, WDFREQUEST request);

// The error ids of the size tests: the command's own id, except for the two template
// handlers, which have ids of their own.
namespace size_test_id {
constexpr std::uint8_t kConnectSecure = kIdConnect;
constexpr std::uint8_t kEnrollBeginSecure = kIdEnrollBeginSecure;
constexpr std::uint8_t kEnrollCommitSecure = kIdEnrollCommitSecure;
constexpr std::uint8_t kIdentifySecure = kIdIdentifySecureNonce;
constexpr std::uint8_t kEnrollBegin = kIdEnrollBegin;
constexpr std::uint8_t kEnrollCommit = kIdEnrollCommit;
constexpr std::uint8_t kIdentify = kIdIdentify;
constexpr std::uint8_t kAcceptSample = kIdAcceptSample;
constexpr std::uint8_t kCheckDuplicate = kIdCheckDuplicate;
constexpr std::uint8_t kDeleteTemplate = kIdDeleteTemplateSizeTest;
constexpr std::uint8_t kReadTemplates = kIdReadTemplatesSizeTest;
}  // namespace size_test_id
