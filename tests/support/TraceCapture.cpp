// Trace look-ups over the captured records.
#include "tests/support/TraceCapture.h"

#include "driver/trace/DriverTrace.h"

namespace ferrowyn::testing {

// Searches the platform's captured trace records by text, either among the driver's own, picked
// out by its control GUID, or among those of every provider.
std::vector<ferrowyn::trace::Record> DriverTraceRecords() {
  std::vector<ferrowyn::trace::Record> records;
  for (auto& record : ferrowyn::trace::Captured())
    if (record.controlGuid == ferrowyn::driver::trace::kControlGuid) records.push_back(std::move(record));
  return records;
}

// Matching is by case-sensitive substring; an empty text matches as soon as the driver has one
// record.
bool AnyDriverTraceContains(const std::string& text) {
  for (const auto& record : DriverTraceRecords())
    if (record.text.find(text) != std::string::npos) return true;
  return false;
}

bool AnyTraceContains(const std::string& text) {
  for (const auto& record : ferrowyn::trace::Captured())
    if (record.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace ferrowyn::testing
