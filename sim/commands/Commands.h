// The handlers of the bridge's commands, one per opcode, grouped by what they serve.
// The command table (CommandTable.cpp) names the handler of each command.
#pragma once

#include "sim/Device.h"

namespace ferrowyn::sim::commands {

// Start-up and device information (StartupCommands.cpp).
void Startup(Device& device, Exchange& exchange);
void GetDeviceInfo(Device& device, Exchange& exchange);

// Capture and sample acceptance (CaptureCommands.cpp).
void StartCapture(Device& device, Exchange& exchange);
void GetCaptureStatus(Device& device, Exchange& exchange);
void AbortCapture(Device& device, Exchange& exchange);
void AcceptSample(Device& device, Exchange& exchange);
// A scripted sensor: the sample waiting is a bad one, refused with `verdict` and not
// counted; a poll of the armed capture answers `status`. False when there is no sample
// waiting / no capture armed.
bool RejectSample(Device& device, Exchange& exchange, std::uint8_t verdict);
bool ScriptCaptureStatus(Device& device, Exchange& exchange, std::uint8_t status);

// The template table and deletion (TemplateCommands.cpp).
void ReadTemplates(Device& device, Exchange& exchange);
void DeleteTemplate(Device& device, Exchange& exchange);

// Enrolment and the duplicate check (EnrolCommands.cpp).
void EnrollBegin(Device& device, Exchange& exchange);
void EnrollBeginSecure(Device& device, Exchange& exchange);
void EnrollCommit(Device& device, Exchange& exchange);
void EnrollCommitSecure(Device& device, Exchange& exchange);
void CheckDuplicate(Device& device, Exchange& exchange);

// Identification, plain and authenticated (MatchCommands.cpp).
void Identify(Device& device, Exchange& exchange);
void IdentifySecureNonce(Device& device, Exchange& exchange);
void IdentifySecureResult(Device& device, Exchange& exchange);

// The secure connection (SecureCommands.cpp).
void Connect(Device& device, Exchange& exchange);
void ReadConnectResponse(Device& device, Exchange& exchange);
void Reconnect(Device& device, Exchange& exchange);
void ReadReconnectResponse(Device& device, Exchange& exchange);
// A malformed connect answer: its claim length one too long, or one changed byte of its
// model certificate. False when the exchange carries no answer.
bool MalformConnectResponse(Exchange& exchange, bool claimLength);

// Display mode and the follow-up commands (FollowUpCommands.cpp).
void Op11(Device& device, Exchange& exchange);
void Op15(Device& device, Exchange& exchange);
void DisplayMode(Device& device, Exchange& exchange);

// Firmware download and the post-update reboot (DownloadCommands.cpp).
void DownloadBegin(Device& device, Exchange& exchange);
void DownloadChunk(Device& device, Exchange& exchange);
void DownloadStatus(Device& device, Exchange& exchange);
void PostUpdate(Device& device, Exchange& exchange);

}  // namespace ferrowyn::sim::commands
