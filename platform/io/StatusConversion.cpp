// The Win32 error a client sees for the status a request was completed with: success for
// any status that is not negative; the Win32 number inside an HRESULT 0x8007xxxx; the
// number the command-framing table gives for its thirteen NTSTATUS values (STATUS_CANCELLED
// among them, 995); ERROR_MR_MID_NOT_FOUND for every other failure.
#include <array>
#include <utility>

#include "platform/io/DeviceIo.h"

namespace ferrowyn::io {
namespace {

constexpr std::array<std::pair<NTSTATUS, DWORD>, 13> kFramingTable{{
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

DWORD Win32ErrorFromCompletion(NTSTATUS status) {
  if (status >= 0) return ERROR_SUCCESS;
  const auto value = static_cast<std::uint32_t>(status);
  // A failure never reads as error 0, so 0x80070000 falls through to the default.
  if ((value & 0xFFFF0000u) == 0x80070000u && (value & 0xFFFFu) != 0) return value & 0xFFFFu;
  for (const auto& [known, error] : kFramingTable)
    if (known == status) return error;
  return ERROR_MR_MID_NOT_FOUND;
}

}  // namespace ferrowyn::io
