// The lock state of the active console session: 0 locked, 1 unlocked, the session's own
// value otherwise, and 255 when the query fails or answers no level-1 record. The
// identify handlers send it as their lock code; the identify dispatch keeps it in the
// device object.
#pragma once

#include "platform/base/WinTypes.h"

ULONG GetConsoleLockState();
