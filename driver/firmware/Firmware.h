// Keeping the device on the firmware the driver carries: the image check at every device
// start, the download sequence, the download of a named file, and the post-update rule.
//
// StartDevice runs, after the device information is read:
//     if (CheckFirmwareImage(*this)) GetCurrentState()->Download(kFirmwareResourceId);
//     if (RunPostUpdateRule(*this)) return STATUS_SUCCESS;   // without the idle settings
// CheckFirmwareImage leaves the state at D0Download when the image is for this device and
// newer; the state's Download writes the staging file, downloads it and returns to D0Idle.
// A download through IOCTL_MOC_UPDATE_FIRMWARE_FILE (UpdateFirmwareFromFile) leaves the
// state as it is and gets its post-update command at the next start of the device object.
#pragma once

#include "platform/base/WinTypes.h"

class CBioDev;
class CDevSession;

// DeviceErrorCodes of the download status poll (error id 0x14, step 6).
constexpr ULONG kDownloadDeviceFailed = 0xE1460001;
constexpr ULONG kDownloadStillBusy = 0xE1460002;

constexpr ULONG kDownloadChunkSize = 1024;
constexpr ULONG kDownloadStatusPolls = 100;
constexpr DWORD kDownloadPollIntervalMs = 50;

// Loads the embedded image, copies its version into ImageVersion and compares it with the
// device. True (the state then D0Download) when it is for this device and newer.
bool CheckFirmwareImage(CBioDev& device);

// Sends an image through the session's protocol object: begin with its trailer, the
// chunks, then the status poll. 0; STATUS_INVALID_PARAMETER without bytes or session;
// STATUS_INVALID_BUFFER_SIZE for a length of 0 or one too short to hold a trailer; or the
// DeviceErrorCode of the command that failed or of the poll's outcome.
ULONG DownloadFirmware(CDevSession* session, const UCHAR* bytes, ULONG length);

// Reads the file and downloads it on the device's link; FirmwareUpdated on success.
// 0, STATUS_INVALID_PARAMETER when the file cannot be read, or DownloadFirmware's result.
ULONG DownloadFirmwareFile(CBioDev& device, const char* path);

// After a download (FirmwareUpdated set): the flash erase for a device of AlternateVendorId
// with image version 00 00 29 F0, then CmdPostUpdate. True when CmdPostUpdate succeeded
// (FirmwareUpdated is then cleared and StartDevice returns at once); false when nothing
// was downloaded or the command failed.
bool RunPostUpdateRule(CBioDev& device);
