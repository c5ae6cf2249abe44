// The fixture of the bring-up tests: the driver, linked into the test, added under the
// framework host on a simulated bridge that the test configures first, with a crafted
// SMBIOS table and a fresh file root.
//
// Start() runs prepare-hardware and D0 entry and returns the start's status; on success
// the test reaches the device object through the device context and a client handle
// through the device interface. TearDown removes the device and checks that the bridge
// saw no breach of the protocol and that release left nothing behind: no display
// notification, no console handler, no framework memory object, registry key, request,
// handle or thread more than before the test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/wdf/FrameworkControl.h"
#include "sim/Bridge.h"
#include "tests/support/BridgeDriverTest.h"
#include "tests/support/LeakBaseline.h"
#include "tests/support/PluggedDevice.h"
#include "tests/support/TempFileRoot.h"

namespace bringup_test {

using ferrowyn::testing::HardwareIdsOf;
using ferrowyn::testing::kUntouched;
using ferrowyn::testing::Reply;

// The system UUID of the fixture's SMBIOS table, in the order HostId gives it.
inline constexpr std::array<std::uint8_t, 16> kHostUuid = {0x5A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71,
                                                           0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9};

// A raw SMBIOS 2.8 table whose one type-1 structure holds `uuid` (in HostId order).
std::vector<std::uint8_t> TableWithUuid(const std::array<std::uint8_t, 16>& uuid);

class BringUp : public ferrowyn::testing::BridgeDriverTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds the device, plugged into a bridge made from config_, and starts it.
  NTSTATUS Start();
  void Remove() { RemoveDriver(); }

  Reply Send(ULONG ioControlCode, std::size_t outputLength) {
    return ferrowyn::testing::SendRequest(client_, ioControlCode, {}, outputLength);
  }
  // What crossed the wire since the bridge was made.
  std::vector<ferrowyn::sim::Transfer> Transfers() const { return bridge_->Transfers(); }
  // The block ids of the vendor requests 7, in order.
  std::vector<std::uint16_t> BlocksRead() const;

  ferrowyn::sim::BridgeConfig config_;
  std::vector<std::u16string> hardwareIds_;  // empty: HardwareIdsOf(config_.state)
  std::vector<std::string> bridgeFaults_;    // armed on the bridge, as "status:3@05/13" and the like
  std::map<std::u16string, ferrowyn::wdf::RegistryValue> hardwareKey_;  // the device's hardware key

 private:
  ferrowyn::testing::TempFileRoot fileRoot_;
  ferrowyn::testing::LeakBaseline baseline_;
};

}  // namespace bringup_test
