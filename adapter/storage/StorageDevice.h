// The device requests of the storage adapter, all synchronous on the pipeline's sensor
// handle. The template table comes from outside: a read counts only when the driver
// delivered the whole table, so a short answer is never taken for free slots.
#pragma once

#include "adapter/storage/StorageContext.h"

namespace ferrowyn::storage {

// Reads the template table into `TemplateTable`, zeroed first. Returns 0, or the template
// table's request error code (marker 0xEF02) for a failed request and for one that
// delivered fewer bytes than the table's size (then the table is zero again).
ULONG ReadTemplateTable(StorageContext& c);

// Deletes one slot (kAllTemplateSlots: every slot) and marks it free in `TemplateTable`;
// returns 0 or the deletion's request error code (marker 0xEF01).
ULONG DeleteSlot(StorageContext& c, UCHAR slot);

// Asks the driver whether a secure connect request has reached it; true when the answer
// came, with it in `ConnectFlag`, false (traced) when the request failed.
bool ReadConnectFlag(StorageContext& c);

}  // namespace ferrowyn::storage
