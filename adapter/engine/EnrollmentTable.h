// What the enrolment members share: the chip's template table, read into the context's
// room, and the view of it the slot choice and the commit's duplicate scan walk.
#pragma once

#include "adapter/engine/EngineContext.h"
#include "adapter/storage/TemplateTable.h"

namespace ferrowyn::engine {

// Reads the table into `TemplateTable`: 0, or the template-table request's error code. The
// room is cleared first, so bytes the driver does not deliver read as free slots.
ULONG ReadTemplateTable(EngineContext& context);

inline storage::TemplateTableView TableView(const EngineContext& context, const UCHAR* hostId) {
  return storage::TemplateTableView({context.TemplateTable, context.TemplateTableSize}, context.HostBinding != 0,
                                    hostId);
}

}  // namespace ferrowyn::engine
