// The fixture of the storage tests: the real driver, linked into the test whole, brought up
// under the framework host on the simulated bridge, and a pipeline whose sensor handle is
// the client handle on its device interface, so every storage member reaches the device as
// it would under the Biometric Service. The database lives below a fresh file root.
//
// Templates are put on the bridge directly (its state is the device's flash), and the
// tests assert the bridge's slots afterwards: a template the adapter must keep is there.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "adapter/storage/DatabaseRecord.h"
#include "adapter/storage/StorageAdapter.h"
#include "sim/Bridge.h"
#include "tests/support/BridgeDriverTest.h"
#include "tests/support/TempFileRoot.h"

namespace storage_test {

using Bytes = std::vector<std::uint8_t>;
using ferrowyn::storage::DatabaseRecord;

// The SMBIOS UUID of the test machine and the HostId the driver makes of it; another host.
inline constexpr std::array<std::uint8_t, 16> kMachineUuid = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                                              0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
inline constexpr std::array<std::uint8_t, 16> kMachineHostId = {0x76, 0x54, 0x32, 0x10, 0xBA, 0x98, 0xFE, 0xDC,
                                                                0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
inline constexpr std::array<std::uint8_t, 16> kOtherHostId = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                                              0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

inline constexpr char16_t kDatabasePath[] = u"C:/WinBioDatabases/{unit}.DAT";
inline constexpr GUID kDatabaseId = {0x1d2c3b4a, 0x5e6f, 0x4a8b, {0x9c, 0x0d, 0x1e, 0x2f, 0x3a, 0x4b, 0x5c, 0x6d}};
inline constexpr GUID kFormat = {0x0a1b2c3d, 0x4e5f, 0x4061, {0x82, 0x93, 0xa4, 0xb5, 0xc6, 0xd7, 0xe8, 0xf9}};

struct DeviceKind {
  bool hostBound;
  std::uint8_t slots;
  bool hashed = false;
};
std::string KindName(const testing::TestParamInfo<DeviceKind>& info);

// Identities as the service passes them.
WINBIO_IDENTITY Sid(std::uint8_t tail, ULONG size = 28);
WINBIO_IDENTITY SecureId(std::uint8_t first);
WINBIO_IDENTITY Guid(std::uint8_t first);
WINBIO_IDENTITY Wildcard();
// The 32-byte IdentityField form of an identity (raw, as the device keeps it).
std::array<std::uint8_t, 32> FieldOf(const WINBIO_IDENTITY& identity);

class StorageTest : public ferrowyn::testing::BridgeDriverTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The device; plain with 10 slots unless a test says otherwise.
  virtual DeviceKind Kind() const { return {false, 10}; }

  HRESULT Attach();
  HRESULT Create() {
    GUID id = kDatabaseId, format = kFormat;
    return StorageAdapterCreateDatabase(&pipeline_, &id, WINBIO_TYPE_FINGERPRINT, &format, kDatabasePath, u"", 0, 0);
  }
  HRESULT Open() {
    GUID id = kDatabaseId;
    return StorageAdapterOpenDatabase(&pipeline_, &id, kDatabasePath, u"");
  }
  // Attach, a new database, and open it: the unit as the service brings it up.
  void BringUpDatabase();

  HRESULT Add(WINBIO_IDENTITY identity, UCHAR subFactor, Bytes payload = {});
  HRESULT Query(WINBIO_IDENTITY identity, UCHAR subFactor) {
    return StorageAdapterQueryBySubject(&pipeline_, &identity, subFactor);
  }
  HRESULT Delete(WINBIO_IDENTITY identity, UCHAR subFactor) {
    return StorageAdapterDeleteRecord(&pipeline_, &identity, subFactor);
  }
  // Walks the result set from the first result: the identities of every record it names.
  std::vector<WINBIO_IDENTITY> Walk();

  // A template on the device, committed by this host or another.
  void PutTemplate(std::uint8_t slot, const WINBIO_IDENTITY& identity, std::uint8_t subFactor,
                   const std::array<std::uint8_t, 16>& hostId = kMachineHostId);
  std::vector<ferrowyn::sim::TemplateSlot> Slots() const { return bridge_->State().slots; }
  std::vector<std::uint8_t> UsedSlots() const;

  // The database file as bytes, and its records.
  Bytes FileBytes() const;
  void WriteFileBytes(const Bytes& bytes) const;
  std::vector<DatabaseRecord> FileRecords() const;
  // A used record of the file image for an identity.
  static DatabaseRecord RecordFor(const WINBIO_IDENTITY& identity, std::uint8_t subFactor);
  static Bytes ImageOf(const std::vector<DatabaseRecord>& records);

  std::size_t DeletesSent() const { return CountOf("05/0F"); }

  WINBIO_PIPELINE pipeline_{};
  ferrowyn::testing::TempFileRoot root_;
  std::filesystem::path file_;
};

// The same tests on each kind of device.
class OnEachDevice : public StorageTest, public testing::WithParamInterface<DeviceKind> {
 protected:
  DeviceKind Kind() const override { return GetParam(); }
};

#define INSTANTIATE_ON_EACH_DEVICE(suite)                                                                  \
  INSTANTIATE_TEST_SUITE_P(Devices, suite,                                                                 \
                           testing::Values(DeviceKind{false, 10}, DeviceKind{true, 10}, DeviceKind{false, 20}, \
                                           DeviceKind{true, 20}),                                          \
                           KindName)

}  // namespace storage_test
