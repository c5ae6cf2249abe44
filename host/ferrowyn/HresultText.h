// What an adapter member's HRESULT means, for the tool's output: the name of a biometric
// outcome, or for the request error codes the kind of request and the Win32 error below it.
#pragma once

#include <string>

#include "platform/base/WinTypes.h"

namespace ferrowyn::tool {

// Lines "hresult=0x80098004" and "meaning=WINBIO_E_CANCELED", or for a request error code
// "hresult=0xEE05001F", "request=identification" and "win32=31".
std::string DescribeHresult(HRESULT result);

}  // namespace ferrowyn::tool
