// This host's identity for the device: the system UUID of the SMBIOS table (structure
// type 1, bytes 8 to 23), read through GetSystemFirmwareTable('RSMB').
//
// Sixteen bytes 0xDD mean that no UUID was found. From SMBIOS 2.6 on, the first three
// fields of the UUID are stored little-endian; ReadHostId gives them in the byte order of
// the UUID's text form (most significant byte first), so every SMBIOS version gives the
// same HostId for the same machine.
#pragma once

#include <span>
#include <string>

#include "platform/base/WinTypes.h"

// Fills `destination` with this host's HostId. True when a UUID was found; false, with
// `destination` sixteen bytes 0xDD, when there is no table, it cannot be read, its length
// does not match, or it holds no type-1 structure with a UUID.
bool ReadHostId(std::span<UCHAR, 16> destination);

// String `index` (from 1) of the structure at the start of `structure`, which runs to the
// end of the table data: "Not Specified" for index 0, "BAD_INDEX" when the strings end
// first (an empty string, the end of the data, or a formatted part that does not fit).
// Bytes outside 0x20..0x7E are replaced by '.' in the table itself, as the text is read.
std::string SmbiosString(std::span<UCHAR> structure, UCHAR index);
