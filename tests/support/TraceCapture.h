// Looking through the trace records the platform captured: the driver's own, and texts in
// any provider's.
#pragma once

#include <string>
#include <vector>

#include "platform/trace/Trace.h"

namespace ferrowyn::testing {

// The records the driver's trace provider captured, oldest first.
std::vector<ferrowyn::trace::Record> DriverTraceRecords();
bool AnyDriverTraceContains(const std::string& text);
// Whether any captured record, of any provider, holds the text.
bool AnyTraceContains(const std::string& text);

}  // namespace ferrowyn::testing
