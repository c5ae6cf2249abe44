// The storage fixture: the driver on the bridge, a pipeline on its client handle, and the
// database below a fresh file root.
#include "tests/storage/StorageFixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "adapter/deviceio/IdentityField.h"
#include "adapter/entry/InterfaceTables.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemConfig.h"
#include "tests/support/PluggedDevice.h"

namespace storage_test {

// The result becomes part of the test name, so it keeps to letters and digits and must differ for
// each device: {true, 10} gives "HostBound10" and {false, 20} gives "Plain20".
std::string KindName(const testing::TestParamInfo<DeviceKind>& info) {
  return std::string(info.param.hostBound ? "HostBound" : "Plain") + std::to_string(info.param.slots) +
         (info.param.hashed ? "Hashed" : "");
}

// The first 12 bytes are fixed and the rest count up from the tail, so two tails differ from byte
// 12 on: that byte is 13 for Sid(1) and 14 for Sid(2). The size must be at least 12 and fit the
// Data array.
WINBIO_IDENTITY Sid(std::uint8_t tail, ULONG size) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_SID;
  identity.Value.AccountSid.Size = size;
  const std::uint8_t head[] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0};
  std::memcpy(identity.Value.AccountSid.Data, head, sizeof head);
  for (ULONG i = sizeof head; i < size; ++i) identity.Value.AccountSid.Data[i] = static_cast<UCHAR>(tail + i);
  return identity;
}

// The 32 bytes count up from the argument, so SecureId(7) runs from 7 to 38.
WINBIO_IDENTITY SecureId(std::uint8_t first) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_SECURE_ID;
  for (std::size_t i = 0; i < 32; ++i) identity.Value.SecureId[i] = static_cast<UCHAR>(first + i);
  return identity;
}

// The argument enters the first and the last field, so Guid(3) begins with 0x01020307 and has 3 as
// the first byte of its final eight.
WINBIO_IDENTITY Guid(std::uint8_t first) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_GUID;
  identity.Value.TemplateGuid = {0x01020304u + first, 0x0506, 0x0708, {first, 2, 3, 4, 5, 6, 7, 8}};
  return identity;
}

WINBIO_IDENTITY Wildcard() {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_WILDCARD;
  identity.Value.Wildcard = WINBIO_IDENTITY_WILDCARD;
  return identity;
}

// PutTemplate() and RecordFor() both build their identity bytes here, which is what lets a record
// and a template for the same identity match.
std::array<std::uint8_t, 32> FieldOf(const WINBIO_IDENTITY& identity) {
  IdentityField field{};
  IdentityFieldFromIdentity(identity, false, field);
  std::array<std::uint8_t, 32> bytes{};
  std::memcpy(bytes.data(), field.Bytes, 32);
  return bytes;
}

// The order matters: the SMBIOS table must be set before the driver comes up, because the host id
// is made from its UUID. The database folder is created but the file is not, so a test starts
// without a database.
void StorageTest::SetUp() {
  ferrowyn::win32::ResetSystemConfig();
  const ferrowyn::win32::smbios::Structure structures[] = {ferrowyn::win32::smbios::SystemInformation(kMachineUuid),
                                                           ferrowyn::win32::smbios::EndOfTable()};
  ferrowyn::win32::SetSmbiosTable(ferrowyn::win32::smbios::BuildRawTable(2, 8, structures));
  root_.Make("storage");
  std::filesystem::create_directories(root_.Path() / "C" / "WinBioDatabases");
  file_ = root_.Path() / "C" / "WinBioDatabases" / "{unit}.DAT";

  // Kind() is virtual, and a parameterised suite answers it with its test parameter.
  const DeviceKind kind = Kind();
  ferrowyn::sim::BridgeConfig config;
  config.state.enrollSamples = 2;
  config.state.SetFeature(ferrowyn::sim::kFeatureHostBinding, kind.hostBound);
  config.state.SetFeature(ferrowyn::sim::kFeatureHashedIdentity, kind.hashed);
  config.state.SetCapacity(kind.slots);
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(config);
  ferrowyn::wdf::DeviceConfig device = ferrowyn::testing::PluggedDevice(bridge_, config.state);
  device.hardwareIds.resize(1);
  // An ASSERT inside a helper returns only from that helper. The wrapper stops SetUp as well, so
  // nothing runs on a driver that failed to start.
  ASSERT_NO_FATAL_FAILURE(BringUpDriver(device));
  ASSERT_NO_FATAL_FAILURE(HoldD0());

  pipeline_.SensorHandle = client_;
  pipeline_.EngineHandle = INVALID_HANDLE_VALUE;
  pipeline_.StorageHandle = INVALID_HANDLE_VALUE;
  pipeline_.StorageInterface = &StorageInterfaceTable;
  // Bringing up the driver sends commands of its own. Clearing them lets a test count only what
  // its own calls cause.
  bridge_->ClearLog();
}

void StorageTest::TearDown() {
  // The detach has to come while the driver is still there. A test that never attached, or whose
  // attach failed, has no context to detach.
  if (pipeline_.StorageContext != nullptr) EXPECT_EQ(StorageAdapterDetach(&pipeline_), S_OK);
  RemoveDriver();
  ExpectCleanEnd();
  root_.Restore();
  ferrowyn::win32::ResetSystemConfig();
}

HRESULT StorageTest::Attach() { return StorageAdapterAttach(&pipeline_); }

// Callers wrap this in ASSERT_NO_FATAL_FAILURE, since a failed ASSERT here ends only this method.
// Templates of this host belong after the call, because the create purges those already on the
// device.
void StorageTest::BringUpDatabase() {
  ASSERT_EQ(Attach(), S_OK);
  ASSERT_EQ(Create(), S_OK);
  ASSERT_EQ(Open(), S_OK);
  bridge_->ClearLog();
}

// The record points into the by-value parameters, which live until the call returns. An empty
// payload is passed as a null pointer with size 0.
HRESULT StorageTest::Add(WINBIO_IDENTITY identity, UCHAR subFactor, Bytes payload) {
  WINBIO_STORAGE_RECORD record{};
  record.Identity = &identity;
  record.SubFactor = subFactor;
  record.PayloadBlob = payload.empty() ? nullptr : payload.data();
  record.PayloadBlobSize = payload.size();
  return StorageAdapterAddRecord(&pipeline_, &record);
}

// The identity is copied out at each step, before the cursor moves on. A record that cannot be
// fetched is skipped without ending the walk, and an empty result set gives an empty vector.
std::vector<WINBIO_IDENTITY> StorageTest::Walk() {
  std::vector<WINBIO_IDENTITY> identities;
  if (StorageAdapterFirstRecord(&pipeline_) != S_OK) return identities;
  do {
    WINBIO_STORAGE_RECORD record{};
    if (StorageAdapterGetCurrentRecord(&pipeline_, &record) == S_OK) identities.push_back(*record.Identity);
  } while (StorageAdapterNextRecord(&pipeline_) == S_OK);
  return identities;
}

// Writes the slot in the bridge's state without going through the adapter. Whatever the slot held
// is cleared first, and a slot number beyond the device's capacity throws from at().
void StorageTest::PutTemplate(std::uint8_t slot, const WINBIO_IDENTITY& identity, std::uint8_t subFactor,
                              const std::array<std::uint8_t, 16>& hostId) {
  bridge_->UpdateState([&](ferrowyn::sim::BridgeState& state) {
    ferrowyn::sim::TemplateSlot& t = state.slots.at(slot);
    t = {};
    t.inUse = 1;
    // These numbers must agree with the kinds in RecordFor(): 1 for a secure id, 2 for a GUID and
    // 0 for the rest.
    t.identityKind = identity.Type == WINBIO_ID_TYPE_SECURE_ID ? 1 : identity.Type == WINBIO_ID_TYPE_GUID ? 2 : 0;
    t.subFactor = subFactor;
    t.identity = FieldOf(identity);
    t.hostId = hostId;
  });
}

// Slots are listed in ascending order, so tests can compare whole vectors and take front() as the
// lowest used slot.
std::vector<std::uint8_t> StorageTest::UsedSlots() const {
  std::vector<std::uint8_t> used;
  const auto slots = Slots();
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].inUse == 1) used.push_back(static_cast<std::uint8_t>(i));
  return used;
}

// A missing file and an empty one both give no bytes.
Bytes StorageTest::FileBytes() const {
  std::ifstream in(file_, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void StorageTest::WriteFileBytes(const Bytes& bytes) const {
  std::ofstream(file_, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The division drops an incomplete record at the end: 1300 bytes give 10 records, and the last 60
// bytes are left out.
std::vector<DatabaseRecord> StorageTest::FileRecords() const {
  const Bytes bytes = FileBytes();
  std::vector<DatabaseRecord> records(bytes.size() / sizeof(DatabaseRecord));
  std::memcpy(records.data(), bytes.data(), records.size() * sizeof(DatabaseRecord));
  return records;
}

// All 32 bytes of the field are copied whatever the kind, while IdentityLength says how many
// count. A SID takes the default branch, where the kind stays 0 and the SID is also stored as
// owner; its size must therefore fit Owner.
DatabaseRecord StorageTest::RecordFor(const WINBIO_IDENTITY& identity, std::uint8_t subFactor) {
  DatabaseRecord record{};
  record.InUse = 1;
  record.SubFactor = subFactor;
  const auto field = FieldOf(identity);
  std::memcpy(record.Identity, field.data(), 32);
  switch (identity.Type) {
    case WINBIO_ID_TYPE_SECURE_ID:
      record.IdentityKind = 1;
      record.IdentityLength = 32;
      break;
    case WINBIO_ID_TYPE_GUID:
      record.IdentityKind = 2;
      record.IdentityLength = 16;
      break;
    default:
      record.IdentityLength = static_cast<UCHAR>(identity.Value.AccountSid.Size);
      record.OwnerLength = record.IdentityLength;
      std::memcpy(record.Owner, identity.Value.AccountSid.Data, record.OwnerLength);
      break;
  }
  return record;
}

Bytes StorageTest::ImageOf(const std::vector<DatabaseRecord>& records) {
  Bytes image(records.size() * sizeof(DatabaseRecord));
  std::memcpy(image.data(), records.data(), image.size());
  return image;
}

}  // namespace storage_test
