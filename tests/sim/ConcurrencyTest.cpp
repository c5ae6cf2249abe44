// The bridge under several host threads: exchanges serialised by the host run cleanly while
// other threads read the logs, change the state and move the finger; an exchange that one
// thread starts while another thread's exchange is half done is caught as interleaving.
#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/sim/HostSide.h"

namespace ferrowyn::sim {
namespace {

using testing::Exchange;

TEST(Concurrency, SerialisedExchangesFromManyThreadsAreClean) {
  Bridge bridge;
  std::mutex exchangeLock;  // the host's exchange lock, as the driver holds one
  constexpr int kThreads = 4;
  constexpr int kExchanges = 200;
  std::atomic<bool> done{false};
  std::vector<std::thread> hosts;
  for (int t = 0; t < kThreads; ++t) {
    hosts.emplace_back([&, t] {
      for (int i = 0; i < kExchanges; ++i) {
        std::lock_guard guard(exchangeLock);
        const auto result = t % 2 == 0 ? Exchange(bridge, MakeCommandBlock(0x45, 0x0D, 0, 0, 0, 2))
                                        : Exchange(bridge, MakeCommandBlock(0x45, 0x0E, 0, 0, 0, 350));
        ASSERT_EQ(result.status, STATUS_SUCCESS);
      }
    });
  }
  std::thread observer([&] {
    for (int i = 0; !done; ++i) {
      (void)bridge.Transfers();
      (void)bridge.CommandSequence();
      (void)bridge.Activity();
      bridge.UpdateState([i](BridgeState& s) { s.modeBits = static_cast<std::uint8_t>(i); });
      if (i % 2 == 0) bridge.PlaceFinger(); else bridge.LiftFinger();
      std::array<std::uint8_t, 8> block{};
      ASSERT_EQ(bridge.ControlTransfer({0xC0, kRequestDeviceInfo, 12, 0, 8}, block, 5000).status, STATUS_SUCCESS);
    }
  });
  for (auto& host : hosts) host.join();
  done = true;
  observer.join();
  EXPECT_EQ(bridge.Commands().size(), static_cast<std::size_t>(kThreads * kExchanges));
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

// Two threads that each hold only their own lock: the second block arrives while the first
// exchange waits for its IN data.
TEST(Concurrency, ExchangesOfTwoUnrelatedLocksInterleaveAndAreCaught) {
  Bridge bridge;
  EXPECT_EQ(Exchange(bridge, MakeCommandBlock(0x05, 0x05, 2)).status, STATUS_SUCCESS);
  std::thread capturePoll([&] {
    EXPECT_EQ(bridge.BulkWrite(testing::kBulkOut, MakeCommandBlock(0x45, 0x06, 2, 0, 0, 5), 30000).status,
              STATUS_SUCCESS);
  });
  capturePoll.join();  // its exchange now waits for the IN read
  std::thread displayMode([&] { Exchange(bridge, MakeCommandBlock(0x05, 0x16, 4)); });
  displayMode.join();
  const auto violations = bridge.Violations();
  ASSERT_EQ(violations.size(), 1u) << FormatViolations(violations);
  EXPECT_EQ(violations[0].kind, ViolationKind::Interleaved);
  EXPECT_NE(violations[0].detail.find("05/16 while 45/06"), std::string::npos) << violations[0].detail;
}

}  // namespace
}  // namespace ferrowyn::sim
