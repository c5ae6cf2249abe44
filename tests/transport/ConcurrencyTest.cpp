// Exchanges through the protocol object and through the channel run from several threads
// at once on the simulated bridge, which flags any command block that arrives while
// another exchange is still open. The two named locks are independent; the exchange gate
// of the shared pipes is what keeps the exchanges apart.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "driver/protocol/ChannelCommands.h"
#include "driver/transport/CDevChannel.h"
#include "driver/transport/CDevLink.h"
#include "sim/Bridge.h"
#include "tests/transport/TestDevice.h"

namespace transport_test {
namespace {

constexpr int kRounds = 200;

TEST(ExchangeInterleavingTest, ProtocolAndChannelExchangesNeverInterleave) {
  auto bridge = std::make_shared<ferrowyn::sim::Bridge>();
  TestDevice device(bridge);
  ASSERT_EQ(device.Status(), STATUS_SUCCESS);
  CDevLink link;
  CDevChannel* channel = nullptr;
  ASSERT_EQ(CreateDevLink(&link, device.Device(), device.Usb()), STATUS_SUCCESS);
  ASSERT_EQ(CreateDevChannel(device.Usb(), &channel), STATUS_SUCCESS);
  CDevProtocol& protocol = *link.Session->Protocol;
  const auto tableLength = static_cast<ULONG>(bridge->State().capacity * bridge->State().RecordSize());
  bridge->ClearLog();

  std::atomic<int> failures{0};
  auto count = [&](bool failed) {
    if (failed) failures.fetch_add(1);
  };
  std::vector<std::thread> threads;
  threads.emplace_back([&] {  // the pass-through handlers' table reads
    std::vector<UCHAR> table(tableLength);
    for (int i = 0; i < kRounds; ++i) {
      ULONG error = 0;
      count(!NT_SUCCESS(protocol.CmdReadTemplates(table.data(), tableLength, error)));
    }
  });
  threads.emplace_back([&] {  // the pass-through handlers' deletions
    for (int i = 0; i < kRounds; ++i) {
      ULONG error = 0;
      count(!NT_SUCCESS(protocol.CmdDeleteTemplate(255, error)));
    }
  });
  threads.emplace_back([&] {  // the display-state callback
    for (int i = 0; i < kRounds; ++i)
      count(CmdDisplayMode(channel, i % 2 == 0 ? kDisplayModeOff : kDisplayModeOn) != 0);
  });
  threads.emplace_back([&] {  // the slots-full check and the follow-ups
    std::vector<UCHAR> table(tableLength);
    std::array<UCHAR, 2> info{};
    for (int i = 0; i < kRounds; ++i) {
      count(CmdReadTemplates(channel, table.data(), tableLength) != 0);
      count(CmdGetDeviceInfo(channel, info.data()) != 0);
    }
  });
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(bridge->CommandSequence().size(), static_cast<std::size_t>(5 * kRounds));
  const auto violations = bridge->Violations();
  EXPECT_TRUE(violations.empty()) << violations.size() << " violations, the first: "
                                  << (violations.empty() ? "" : ferrowyn::sim::ViolationName(violations[0].kind))
                                  << (violations.empty() ? "" : " " + violations[0].detail);

  DestroyDevLink(&link);
  DestroyDevChannel(channel);
  delete channel;
}

}  // namespace
}  // namespace transport_test
