// Fuzz target: client requests to the driver on the simulated bridge. The first byte picks
// the device (plain or host-bound) and the session (plain or secure); then up to eight
// requests, each a control code (one of the table's, or any code), input and output
// lengths and the input's bytes, sent through the I/O stand-in as a client sends them.
// Every request must complete within the client's buffers, the driver's threads must end
// at removal and the bridge must see no breach of its protocol.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/harness/DriverHarness.h"
#include "fuzz/harness/FuzzInput.h"
#include "sim/Bridge.h"

using ferrowyn::fuzzing::FuzzInput;
using ferrowyn::fuzzing::Require;

namespace {

constexpr int kMaxRequests = 8;
constexpr std::uint8_t kHostBound = 0x01;
constexpr std::uint8_t kSecure = 0x02;

ULONG PickCode(FuzzInput& in) {
  const std::uint8_t pick = in.U8();
  const auto codes = ferrowyn::fuzzing::TableCodes();
  if (pick < codes.size()) return codes[pick];
  if (pick == 0xFF) return in.U32();
  return 0x440000u | static_cast<ULONG>(in.U16() & 0xFFF) << 2;  // another function of device type 0x44
}

// 0xFFFF stands for 64 KiB, one past what 16 bits hold.
std::size_t PickLength(FuzzInput& in) {
  const std::size_t length = in.U16();
  return length == 0xFFFF ? 0x10000 : length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzInput in({bytes, size});
  const std::uint8_t mode = in.U8();
  const ferrowyn::sim::BridgeConfig config = ferrowyn::fuzzing::BridgeFor((mode & kHostBound) != 0);
  auto bridge = std::make_shared<ferrowyn::sim::Bridge>(config);
  {
    ferrowyn::fuzzing::DriverOnBridge driver;
    Require(driver.BringUp(bridge, config.state), "bring-up failed on a sound bridge");
    if ((mode & kSecure) != 0) Require(driver.ConnectSecurely(), "secure connection failed on a sound bridge");
    for (int i = 0; i < kMaxRequests && !in.Empty(); ++i) {
      const ULONG code = PickCode(in);
      const std::size_t inputLength = PickLength(in);
      const std::size_t outputLength = PickLength(in);
      const auto given = in.Take(inputLength);
      std::vector<std::uint8_t> input(given.begin(), given.end());
      input.resize(inputLength, 0);
      driver.Send(code, input, outputLength);
    }
    driver.Remove();
  }
  ferrowyn::fuzzing::RequireNoViolations(*bridge);
  return 0;
}
