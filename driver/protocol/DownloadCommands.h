// The post-update command, sent through the link's protocol object after a firmware
// update. (The download commands themselves are members of CDevProtocol.)
#pragma once

#include "driver/transport/CDevLink.h"

// Writes the 06/06 block under the ProtocolLock of the link's session's protocol object;
// there is no data phase and no status block. The DeviceErrorCode, 0 on success.
ULONG CmdPostUpdate(CDevLink* link);
