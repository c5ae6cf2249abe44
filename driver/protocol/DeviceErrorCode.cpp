// The driver's status table: the NTSTATUS values a device command can meet, with the
// Win32 error each one reports in a DeviceErrorCode.
#include "driver/protocol/DeviceErrorCode.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<NTSTATUS, std::uint32_t>, 13> kStatusToWin32{{
    {STATUS_UNSUCCESSFUL, ERROR_GEN_FAILURE},
    {STATUS_DATA_ERROR, ERROR_CRC},
    {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
    {STATUS_CANCELLED, ERROR_OPERATION_ABORTED},
    {STATUS_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
    {STATUS_NO_SUCH_DEVICE, ERROR_NO_SUCH_DEVICE},
    {STATUS_IO_TIMEOUT, ERROR_SEM_TIMEOUT},
    {STATUS_INVALID_DEVICE_REQUEST, ERROR_350},
    {STATUS_INSUFFICIENT_RESOURCES, ERROR_NO_SYSTEM_RESOURCES},
    {STATUS_INVALID_BUFFER_SIZE, ERROR_INVALID_USER_BUFFER},
    {STATUS_MEMORY_NOT_ALLOCATED, ERROR_INVALID_ADDRESS},
    {STATUS_REQUEST_NOT_ACCEPTED, ERROR_REQ_NOT_ACCEP},
    {STATUS_INFO_LENGTH_MISMATCH, ERROR_BAD_LENGTH},
}};

}  // namespace

std::uint32_t StatusToWin32Error(NTSTATUS status) {
  for (const auto& [ntStatus, win32] : kStatusToWin32)
    if (ntStatus == status) return win32;
  return 0;
}
