// Firmware tables: GetSystemFirmwareTable for the raw SMBIOS data ('RSMB').
//
// The answer is the 8-byte RawSMBIOSData header (calling method 0, SMBIOS major and
// minor version, DMI revision 0, u32 Length of the structure table) followed by the
// structure table. It comes from the host's configuration when a table is set there
// (SystemConfig.h), else from the kernel's DMI tables (smbios_entry_point for the
// version, DMI for the structures) when they are readable; otherwise there is no table.
//
// As on Windows: a null buffer or one smaller than the table gets the size needed (last
// error ERROR_INSUFFICIENT_BUFFER) and nothing is written; a buffer large enough gets the
// data and the call returns the bytes written. 0 means failure: ERROR_NOT_FOUND when
// the host has no table, ERROR_INVALID_PARAMETER for another provider. The table id is
// not looked at for 'RSMB', as on Windows.
//
// Fault name "GetSystemFirmwareTable": 0, with the armed value as the last error; arm it
// with skip 1 to let the size query pass and fail the read. A table whose Length does not
// match its size is set as raw bytes (SetSmbiosTable).
#pragma once

#include <cstddef>

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"

// The four characters 'RSMB' as one value, spelled out (a multi-character literal's
// value is the compiler's choice).
constexpr DWORD RSMB_PROVIDER = 0x52534D42;

struct RawSMBIOSData {
  BYTE Used20CallingMethod;
  BYTE SMBIOSMajorVersion;
  BYTE SMBIOSMinorVersion;
  BYTE DmiRevision;
  DWORD Length;  // bytes of SMBIOSTableData
  BYTE SMBIOSTableData[1];
};
static_assert(offsetof(RawSMBIOSData, SMBIOSMajorVersion) == 1 && offsetof(RawSMBIOSData, SMBIOSMinorVersion) == 2);
static_assert(offsetof(RawSMBIOSData, Length) == 4 && offsetof(RawSMBIOSData, SMBIOSTableData) == 8);
constexpr std::size_t kRawSmbiosHeaderSize = 8;

UINT GetSystemFirmwareTable(DWORD firmwareTableProviderSignature, DWORD firmwareTableID, PVOID firmwareTableBuffer,
                            DWORD bufferSize);
