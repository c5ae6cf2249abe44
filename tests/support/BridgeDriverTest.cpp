// Bring-up, D0 hold and removal of the driver linked into the test.
#include "tests/support/BridgeDriverTest.h"

#include <algorithm>

#include "driver/entry/DeviceContext.h"
#include "driver/trace/DriverTrace.h"
#include "platform/io/DeviceIo.h"
#include "platform/trace/Trace.h"
#include "platform/win32/Clock.h"
#include "platform/wdf/Wdf.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"

extern "C" NTSTATUS FxDriverEntryUm(PVOID loaderInterface, PVOID context, PDRIVER_OBJECT driverObject,
                                    PUNICODE_STRING registryPath);

namespace ferrowyn::testing {

BridgeDriverTest::BridgeDriverTest() { ferrowyn::clock::SetScale(kBridgeClockScale); }

// The clock scale outlives the fixture object, so it is put back for tests that expect normal
// time.
BridgeDriverTest::~BridgeDriverTest() { ferrowyn::clock::SetScale(1); }

// A failed ASSERT returns from this function alone, so a caller has to check for fatal failures
// before it uses client_ or device_.
void BridgeDriverTest::BringUpDriver(const ferrowyn::wdf::DeviceConfig& device) {
  host_.UseEntry(FxDriverEntryUm);
  ASSERT_TRUE(host_.Start(device)) << host_.Error();
  ferrowyn::trace::EnableProvider(ferrowyn::driver::trace::kControlGuid, TRACE_LEVEL_VERBOSE, 0xFFFFFFFF);
  client_ = ferrowyn::io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  ASSERT_NE(client_, INVALID_HANDLE_VALUE);
  device_ = GetDeviceContext(host_.DeviceObject());
  ASSERT_NE(device_, nullptr);
}

void BridgeDriverTest::HoldD0() {
  // TRUE makes the call wait until the device is in D0. The flag is set only after success, so
  // RemoveDriver never gives back a reference that wasn't taken.
  ASSERT_EQ(WdfDeviceStopIdle(host_.DeviceObject(), TRUE), STATUS_SUCCESS);
  heldD0_ = true;
}

// The wait of 0 ms merely asks whether the device is gone. The idle reference and the client
// handle are given up before the host shuts down, and both members are reset so that neither is
// released twice.
void BridgeDriverTest::RemoveDriver() {
  // A device the bridge pulled is gone already, with its idle references.
  const bool gone = host_.Device() != nullptr && ferrowyn::wdf::WaitForRemoval(host_.Device(), std::chrono::milliseconds(0));
  if (heldD0_ && !gone) WdfDeviceResumeIdle(host_.DeviceObject());
  heldD0_ = false;
  if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
  client_ = INVALID_HANDLE_VALUE;
  host_.Shutdown();
  device_ = nullptr;
}

bool BridgeDriverTest::WaitForSurpriseRemoval() {
  const bool removed = ferrowyn::wdf::WaitForRemoval(host_.Device(), std::chrono::seconds(30));
  // After a time-out the pointer is kept, since the removal hasn't been seen to end.
  if (removed) device_ = nullptr;
  return removed;
}

void BridgeDriverTest::ExpectCleanEnd(DWORD threadWaitMs) {
  // The threads are waited for first, so the audit doesn't run while they may still be finishing
  // an exchange.
  EXPECT_TRUE(ferrowyn::win32::WaitForRunningThreads(threadWaitMs));
  if (bridge_) EXPECT_EQ(bridge_->Audit(), "") << "the bridge saw a breach of the protocol";
}

std::size_t BridgeDriverTest::CountOf(const std::string& command) const {
  const std::vector<std::string> commands = Commands();
  return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

}  // namespace ferrowyn::testing
