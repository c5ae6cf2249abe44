// Fuzz target: arbitrary text as the simulated bridge's state file through ParseStateFile.
//
// The text is parsed as it stands and once more after a valid first line, so the keys and
// values are reached without the fuzzer having to find the header. A file that parses must
// come back unchanged through FormatStateFile and ParseStateFile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/StateFile.h"

namespace {

void ParseAndRoundTrip(std::string_view text) {
  ferrowyn::sim::BridgeState state;
  std::string error;
  if (!ferrowyn::sim::ParseStateFile(text, state, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return;
  }
  ferrowyn::sim::BridgeState again;
  if (!ferrowyn::sim::ParseStateFile(ferrowyn::sim::FormatStateFile(state), again, error)) std::abort();
  if (!(again == state)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  ParseAndRoundTrip(text);
  ParseAndRoundTrip("ferrowyn-bridge-state=1\n" + std::string(text));
  return 0;
}
