// The protocol classes' own operations. The plain commands are in ProtocolCommands.cpp,
// TemplateCommands.cpp and DownloadCommands.cpp.
#include "driver/protocol/CDevProtocol.h"

NTSTATUS CHostBoundProtocol::Init() {
  // HostId and HostSlot keep their initial values until the host-slot choice is built.
  return STATUS_SUCCESS;
}
