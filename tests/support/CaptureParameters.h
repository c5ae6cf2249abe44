// The input of IOCTL_BIOMETRIC_CAPTURE_DATA (WINBIO_CAPTURE_PARAMETERS) that the driver
// accepts for a purpose: the ANSI 381 format and raw data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/winbio/WinBio.h"

namespace ferrowyn::testing {

inline std::vector<std::uint8_t> AcceptedCaptureParameters(std::uint8_t purpose) {
  std::vector<std::uint8_t> input(sizeof(WINBIO_CAPTURE_PARAMETERS), 0);
  input[offsetof(WINBIO_CAPTURE_PARAMETERS, PayloadSize)] = static_cast<std::uint8_t>(input.size());
  input[offsetof(WINBIO_CAPTURE_PARAMETERS, Purpose)] = purpose;
  const std::size_t format = offsetof(WINBIO_CAPTURE_PARAMETERS, Format);
  input[format + offsetof(WINBIO_REGISTERED_FORMAT, Owner)] = WINBIO_ANSI_381_FORMAT_OWNER & 0xFF;
  input[format + offsetof(WINBIO_REGISTERED_FORMAT, Type)] = WINBIO_ANSI_381_FORMAT_TYPE & 0xFF;
  input[format + offsetof(WINBIO_REGISTERED_FORMAT, Type) + 1] = WINBIO_ANSI_381_FORMAT_TYPE >> 8;
  input[offsetof(WINBIO_CAPTURE_PARAMETERS, Flags)] = WINBIO_DATA_FLAG_RAW;
  return input;
}

}  // namespace ferrowyn::testing
