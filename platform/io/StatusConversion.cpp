// The Win32 error a client sees for the status a request was completed with, as the
// system's own conversion (RtlNtStatusToDosError) gives it. This is not the driver's
// StatusToWin32Error table, which differs from it (STATUS_INVALID_DEVICE_REQUEST is 350
// there and 1 here, for one).
//
// Success for any status that is not negative; a status with the customer bit unchanged
// (the driver's 0xE... detail codes reach the client as they are, wider than 16 bits); the
// Win32 number inside an HRESULT 0x8007xxxx; the system's number for each NTSTATUS the
// driver and the stand-ins complete with; ERROR_MR_MID_NOT_FOUND for any other status.
#include <array>
#include <utility>

#include "platform/io/DeviceIo.h"

namespace ferrowyn::io {
namespace {

constexpr std::uint32_t kCustomerBit = 0x20000000u;

constexpr std::array<std::pair<NTSTATUS, DWORD>, 21> kSystemTable{{
    {STATUS_UNSUCCESSFUL, ERROR_GEN_FAILURE},
    {STATUS_INFO_LENGTH_MISMATCH, ERROR_BAD_LENGTH},
    {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
    {STATUS_NO_SUCH_DEVICE, ERROR_FILE_NOT_FOUND},
    {STATUS_INVALID_DEVICE_REQUEST, ERROR_INVALID_FUNCTION},
    {STATUS_BUFFER_TOO_SMALL, ERROR_INSUFFICIENT_BUFFER},
    {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {STATUS_DATA_ERROR, ERROR_CRC},
    {STATUS_INSUFFICIENT_RESOURCES, ERROR_NO_SYSTEM_RESOURCES},
    {STATUS_DEVICE_NOT_CONNECTED, ERROR_DEVICE_NOT_CONNECTED},
    {STATUS_MEMORY_NOT_ALLOCATED, ERROR_INVALID_ADDRESS},
    {STATUS_IO_TIMEOUT, ERROR_SEM_TIMEOUT},
    {STATUS_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
    {STATUS_REQUEST_NOT_ACCEPTED, ERROR_REQ_NOT_ACCEP},
    {STATUS_CANCELLED, ERROR_OPERATION_ABORTED},
    {STATUS_INVALID_DEVICE_STATE, ERROR_BAD_COMMAND},
    {STATUS_INVALID_BUFFER_SIZE, ERROR_INVALID_USER_BUFFER},
    {STATUS_DEVICE_REMOVED, ERROR_DEV_NOT_EXIST},
    // Warnings: the call fails, but the output is copied back.
    {STATUS_BUFFER_OVERFLOW, ERROR_MORE_DATA},
    {STATUS_DEVICE_BUSY, ERROR_BUSY},
}};

}  // namespace

DWORD Win32ErrorFromCompletion(NTSTATUS status) {
  if (status >= 0) return ERROR_SUCCESS;
  const auto value = static_cast<std::uint32_t>(status);
  if ((value & kCustomerBit) != 0) return value;
  // A failure never reads as error 0, so 0x80070000 falls through to the default.
  if ((value & 0xFFFF0000u) == 0x80070000u && (value & 0xFFFFu) != 0) return value & 0xFFFFu;
  for (const auto& [known, error] : kSystemTable)
    if (known == status) return error;
  return ERROR_MR_MID_NOT_FOUND;
}

}  // namespace ferrowyn::io
