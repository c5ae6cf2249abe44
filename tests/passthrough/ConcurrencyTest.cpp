// Pass-through requests from several clients at once, while a capture is polled: they run
// one at a time under the device lock, each exchange whole on the wire (the bridge records
// any interleaving as a violation, which the fixture fails on).
#include <atomic>
#include <thread>
#include <vector>

#include "common/LittleEndian.h"
#include "tests/passthrough/PassThroughFixture.h"
#include "tests/sim/DeviceSteps.h"

namespace passthrough_test {
namespace {

using ferrowyn::sim::testing::SecureId;

Bytes CaptureParameters(std::uint8_t purpose) {
  Bytes parameters(32, 0);
  parameters[4] = purpose;
  ferrowyn::le::Store16(parameters, 6, 0x001B);
  ferrowyn::le::Store16(parameters, 8, 0x0401);
  parameters[28] = 0x20;
  return parameters;
}

using ManyClients = PassThroughTest;

TEST_F(ManyClients, RequestsAndACaptureShareTheDeviceWithoutInterleaving) {
  ASSERT_NO_FATAL_FAILURE(ConnectSecurely());
  // The identifications race the capture for its sample: they find none to identify.
  ExpectViolation(ferrowyn::sim::ViolationKind::DeviceState, 20);
  bridge_->PlaceFinger();
  std::atomic<int> failures{0};
  std::thread capture([&] {
    const Reply reply = Send(IOCTL_BIOMETRIC_CAPTURE_DATA, CaptureParameters(4), 161);
    if (reply.status != STATUS_SUCCESS) ++failures;
  });
  std::vector<std::thread> clients;
  for (int client = 0; client < 4; ++client) {
    clients.emplace_back([&, client] {
      for (int round = 0; round < 10; ++round) {
        const bool ok =
            client % 2 == 0
                ? Send(IOCTL_MOC_READ_TEMPLATES, {}, 350).status == STATUS_SUCCESS
                : Send(IOCTL_MOC_IDENTIFY, SecureId(static_cast<std::uint8_t>(round)), 74).status == STATUS_SUCCESS;
        const bool refused = Send(IOCTL_MOC_DELETE_TEMPLATE, {}).status == STATUS_INVALID_PARAMETER;
        if (!ok || !refused) ++failures;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  capture.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(RecordsOf("45/0C").size(), 20u);
  EXPECT_EQ(RecordsOf("45/0E").size(), 20u + 20u) << "the client reads and the identify counts";
}

}  // namespace
}  // namespace passthrough_test
