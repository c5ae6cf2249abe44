// Security descriptors of the stand-in, as far as file creation needs them:
// ConvertStringSecurityDescriptorToSecurityDescriptorW turns an SDDL text into a
// descriptor that LocalFree releases, and CreateFileA applies it to the file it creates.
//
// Linux has one owner and mode bits, so the stand-in keeps only what those can express:
// a protected DACL ("D:P") whose every entry allows access to the owner ("OW") or to the
// system ("SY", root here) makes the file owner-only (mode 0600); any other descriptor is
// accepted and gives the usual mode 0644, as the security attributes of a call without
// one. A text that is not SDDL of that shape ("O:", "G:", "D:" with flags and entries
// "(type;flags;rights;object;inherited object;sid)") fails with ERROR_INVALID_PARAMETER,
// a revision other than SDDL_REVISION_1 with ERROR_UNKNOWN_REVISION.
// Fault name "ConvertStringSecurityDescriptorToSecurityDescriptorW".
#pragma once

#include <sys/types.h>

#include "platform/base/WinTypes.h"
#include "platform/win32/Win32.h"

using PSECURITY_DESCRIPTOR = void*;
using HLOCAL = void*;
constexpr DWORD SDDL_REVISION_1 = 1;
constexpr DWORD ERROR_UNKNOWN_REVISION = 1305;

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR stringSecurityDescriptor, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* securityDescriptor,
                                                          PULONG securityDescriptorSize);
// Frees what the conversion allocated; null on success, the block itself on failure.
HLOCAL LocalFree(HLOCAL memory);

namespace ferrowyn::win32 {

// The mode a file created with these attributes gets (null attributes: the default).
mode_t CreationMode(const SECURITY_ATTRIBUTES* attributes);

}  // namespace ferrowyn::win32
