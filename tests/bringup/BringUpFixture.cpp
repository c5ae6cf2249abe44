// The bring-up fixture.
#include "tests/bringup/BringUpFixture.h"

#include "driver/entry/DeviceContext.h"
#include "driver/trace/DriverTrace.h"
#include "platform/io/DeviceIo.h"
#include "platform/trace/Trace.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"
#include "sim/SimOptions.h"

// With C linkage the linker matches the name alone, so a change to the parameters in the driver
// must be repeated here by hand.
extern "C" NTSTATUS FxDriverEntryUm(PVOID loaderInterface, PVOID context, PDRIVER_OBJECT driverObject,
                                    PUNICODE_STRING registryPath);

namespace bringup_test {

// For kHostUuid the first eight bytes 5A 1B 2C 3D 4E 5F 60 71 are stored as 3D 2C 1B 5A 5F 4E 71
// 60; the last eight keep their order.
std::vector<std::uint8_t> TableWithUuid(const std::array<std::uint8_t, 16>& uuid) {
  // From SMBIOS 2.6 on the first three fields are stored little-endian.
  const std::array<std::uint8_t, 16> stored = {uuid[3],  uuid[2],  uuid[1],  uuid[0],  uuid[5],  uuid[4],
                                               uuid[7],  uuid[6],  uuid[8],  uuid[9],  uuid[10], uuid[11],
                                               uuid[12], uuid[13], uuid[14], uuid[15]};
  const ferrowyn::win32::smbios::Structure structures[] = {ferrowyn::win32::smbios::SystemInformation(stored),
                                                           ferrowyn::win32::smbios::EndOfTable()};
  return ferrowyn::win32::smbios::BuildRawTable(2, 8, structures);
}

void BringUp::SetUp() {
  ferrowyn::win32::ResetSystemConfig();
  ferrowyn::win32::SetSmbiosTable(TableWithUuid(kHostUuid));
  ASSERT_NO_FATAL_FAILURE(fileRoot_.Make("ferrowyn-bringup"));
  // Taken last, so that what the set-up itself holds counts as present before the test.
  baseline_.Take();
}

NTSTATUS BringUp::Start() {
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(config_);
  for (const std::string& text : bridgeFaults_) {
    ferrowyn::sim::Fault fault;
    std::string error;
    EXPECT_TRUE(ferrowyn::sim::ParseFault(text, fault, error)) << text << ": " << error;
    EXPECT_TRUE(bridge_->Inject(fault, &error)) << error;
  }
  ferrowyn::wdf::DeviceConfig device;
  device.usb = bridge_;
  device.hardwareIds = hardwareIds_.empty() ? HardwareIdsOf(config_.state) : hardwareIds_;
  device.hardwareKey = hardwareKey_;
  host_.UseEntry(FxDriverEntryUm);
  if (const NTSTATUS status = host_.LoadDriver(); !NT_SUCCESS(status)) return status;
  // Every trace site runs, so the sanitizers see the texts the traces read.
  ferrowyn::trace::EnableProvider(ferrowyn::driver::trace::kControlGuid, TRACE_LEVEL_VERBOSE, 0xFFFFFFFF);
  if (const NTSTATUS status = host_.AddDevice(device); !NT_SUCCESS(status)) return status;
  const NTSTATUS status = host_.StartDevice();
  if (!NT_SUCCESS(status)) return status;
  device_ = GetDeviceContext(host_.DeviceObject());
  client_ = ferrowyn::io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  EXPECT_NE(device_, nullptr);
  EXPECT_NE(client_, INVALID_HANDLE_VALUE);
  return status;
}

void BringUp::TearDown() {
  // A test may have removed the device already. Removal must precede the checks, which judge what
  // release left behind.
  Remove();
  ExpectCleanEnd();
  baseline_.ExpectNothingLeft();
  ferrowyn::win32::ResetSystemConfig();
  fileRoot_.Restore();
}

// Needs the bridge that Start() makes. Requests that failed count too: a time-out at block 8 still
// gives 13, 8.
std::vector<std::uint16_t> BringUp::BlocksRead() const {
  std::vector<std::uint16_t> ids;
  for (const ferrowyn::sim::Transfer& transfer : bridge_->Transfers())
    if (transfer.kind == ferrowyn::sim::TransferKind::Control && transfer.setup.request == ferrowyn::sim::kRequestDeviceInfo)
      ids.push_back(transfer.setup.value);
  return ids;
}

}  // namespace bringup_test
