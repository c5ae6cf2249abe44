// Framework objects and what the driver reads from them: contexts, memory objects, the
// hardware key, the hardware-ID property, request parameters and buffers, and the failures
// of driver load, device add and start.
#include <gtest/gtest.h>

#include <cstring>

#include "WdfTestDriver.h"
#include "platform/base/Faults.h"
#include "platform/io/IoRequest.h"
#include "platform/wdf/FxBind.h"
#include "platform/win32/Win32.h"

namespace {

using namespace wdftest;
using ferrowyn::faults::Fault;
using namespace std::string_literals;

// The test driver's context type, declared again here: found by its name.
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DeviceContext, TestSideContext)
struct OtherContext {
  int value;
};
// Declared only in this file, so the driver never attaches it to its device and the accessor is
// expected to give null there.
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(OtherContext, GetOtherContext)

UNICODE_STRING Name(const char16_t* text) {
  // UNICODE_STRING lengths count bytes, not characters, and leave out the terminator: "Wide" has 4
  // characters and gives 8.
  const auto length = static_cast<USHORT>(std::char_traits<char16_t>::length(text) * sizeof(WCHAR));
  // The result points at the caller's text without copying it, so the text must outlive it; the
  // tests pass literals. The cast is needed because Buffer is not const.
  return UNICODE_STRING{length, length, const_cast<PWSTR>(text)};
}

TEST(WdfObjects, DeviceContextIsZeroedAndFoundByTypeName) {
  Harness h;
  ASSERT_TRUE(h.Bring());
  DeviceContext* context = TestSideContext(h.Device());
  ASSERT_NE(context, nullptr);
  EXPECT_NE(context->defaultQueue, nullptr);
  EXPECT_NE(context->sequentialQueue, nullptr);
  for (std::uint32_t word : context->zeroed) EXPECT_EQ(word, 0u);
  EXPECT_EQ(WdfIoQueueGetDevice(context->sequentialQueue), h.Device());
  EXPECT_EQ(GetOtherContext(h.Device()), nullptr);
}

TEST(WdfMemory, CreateGetBufferDeleteAndParent) {
  ferrowyn::faults::Scope faults;
  // Live objects are counted for the whole process, so the checks compare with this starting value
  // instead of zero.
  const std::size_t before = ferrowyn::wdf::LiveMemoryObjects();
  WDFMEMORY memory = nullptr;
  PVOID buffer = nullptr;
  ASSERT_EQ(WdfMemoryCreate(WDF_NO_OBJECT_ATTRIBUTES, NonPagedPoolNx, 0, 24, &memory, &buffer), STATUS_SUCCESS);
  EXPECT_EQ(ferrowyn::wdf::LiveMemoryObjects(), before + 1);
  std::size_t size = 0;
  EXPECT_EQ(WdfMemoryGetBuffer(memory, &size), buffer);
  EXPECT_EQ(size, 24u);
  const std::uint8_t zeros[24] = {};
  EXPECT_EQ(std::memcmp(buffer, zeros, sizeof zeros), 0);
  // This fault changes the reported size and not a status: the buffer of 24 bytes is reported as
  // 23, as a driver that checks sizes would have to notice.
  ferrowyn::faults::Arm("WdfMemoryGetBuffer", Fault{23});
  WdfMemoryGetBuffer(memory, &size);
  EXPECT_EQ(size, 23u);
  WdfObjectDelete(memory);
  EXPECT_EQ(ferrowyn::wdf::LiveMemoryObjects(), before);

  // A size of zero is refused, and the count checked below shows that neither this call nor the
  // faulted one leaves an object behind.
  EXPECT_EQ(WdfMemoryCreate(WDF_NO_OBJECT_ATTRIBUTES, NonPagedPoolNx, 0, 0, &memory, &buffer), STATUS_INVALID_PARAMETER);
  ferrowyn::faults::Arm("WdfMemoryCreate", Fault{STATUS_INSUFFICIENT_RESOURCES});
  EXPECT_EQ(WdfMemoryCreate(WDF_NO_OBJECT_ATTRIBUTES, NonPagedPoolNx, 0, 8, &memory, &buffer),
            STATUS_INSUFFICIENT_RESOURCES);
  // The variable held the handle of the deleted object before the failed creations, so null shows
  // that failure clears it.
  EXPECT_EQ(memory, nullptr);
  EXPECT_EQ(ferrowyn::wdf::LiveMemoryObjects(), before);

  Harness h;
  ASSERT_TRUE(h.Bring());
  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
  // With the device as parent the memory needs no WdfObjectDelete of its own; removing the device
  // is what frees it.
  attributes.ParentObject = h.Device();
  ASSERT_EQ(WdfMemoryCreate(&attributes, NonPagedPoolNx, 0, 8, &memory, &buffer), STATUS_SUCCESS);
  EXPECT_EQ(ferrowyn::wdf::LiveMemoryObjects(), before + 1);
  h.Remove();
  EXPECT_EQ(ferrowyn::wdf::LiveMemoryObjects(), before);  // deleted with its parent
}

TEST(WdfRegistry, HardwareKeyValues) {
  ferrowyn::faults::Scope faults;
  ferrowyn::wdf::DeviceConfig config;
  // The value is stored as raw bytes, lowest first: FA 00 00 00 reads back as the ULONG 250.
  config.hardwareKey[u"IdleTimeout"] = {REG_DWORD, {0xFA, 0x00, 0x00, 0x00}};
  config.hardwareKey[u"Wide"] = {REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8}};
  Harness h;
  ASSERT_TRUE(h.Bring(config));

  WDFKEY key = nullptr;
  ASSERT_EQ(WdfDeviceOpenRegistryKey(h.Device(), PLUGPLAY_REGKEY_DEVICE, KEY_QUERY_VALUE, WDF_NO_OBJECT_ATTRIBUTES, &key),
            STATUS_SUCCESS);
  EXPECT_EQ(ferrowyn::wdf::OpenRegistryKeys(), 1u);
  ULONG value = 0;
  ULONG length = 0;
  ULONG type = REG_NONE;
  UNICODE_STRING name = Name(u"idletimeout");  // names are not case-sensitive
  EXPECT_EQ(WdfRegistryQueryValue(key, &name, sizeof value, &value, &length, &type), STATUS_SUCCESS);
  EXPECT_EQ(value, 250u);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(type, static_cast<ULONG>(REG_DWORD));

  name = Name(u"Wide");
  // The value has 8 bytes and the buffer 4, so the query fails but still reports the length that
  // would be needed.
  EXPECT_EQ(WdfRegistryQueryValue(key, &name, sizeof value, &value, &length, &type), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 8u);
  name = Name(u"Missing");
  EXPECT_EQ(WdfRegistryQueryValue(key, &name, sizeof value, &value, &length, &type), STATUS_OBJECT_NAME_NOT_FOUND);
  // The same value was read successfully above, so the failure below can come only from the armed
  // fault.
  ferrowyn::faults::Arm("WdfRegistryQueryValue", Fault{STATUS_UNSUCCESSFUL});
  name = Name(u"IdleTimeout");
  EXPECT_EQ(WdfRegistryQueryValue(key, &name, sizeof value, &value, &length, &type), STATUS_UNSUCCESSFUL);
  WdfRegistryClose(key);
  EXPECT_EQ(ferrowyn::wdf::OpenRegistryKeys(), 0u);

  ferrowyn::faults::Arm("WdfDeviceOpenRegistryKey", Fault{STATUS_INVALID_DEVICE_STATE});
  EXPECT_EQ(WdfDeviceOpenRegistryKey(h.Device(), PLUGPLAY_REGKEY_DEVICE, KEY_QUERY_VALUE, WDF_NO_OBJECT_ATTRIBUTES, &key),
            STATUS_INVALID_DEVICE_STATE);
  // The variable still held the closed key, so null shows that a failed open overwrites it.
  EXPECT_EQ(key, nullptr);
}

TEST(WdfProperty, HardwareIdsAsMultiString) {
  ferrowyn::wdf::DeviceConfig config;
  config.hardwareIds = {u"USB\\VID_1234&PID_5678&REV_0100", u"USB\\VID_1234&PID_5678"};
  Harness h;
  ASSERT_TRUE(h.Bring(config));
  // Each ID ends with a null and one more null ends the list. The s suffix keeps the embedded
  // nulls, where a plain character pointer would stop at the first. That makes 30 + 1 + 21 + 1 + 1
  // = 54 characters, or 108 bytes.
  const std::u16string expected = u"USB\\VID_1234&PID_5678&REV_0100\0USB\\VID_1234&PID_5678\0\0"s;
  const auto bytes = static_cast<ULONG>(expected.size() * sizeof(char16_t));
  ASSERT_EQ(bytes, 2u * (30 + 1 + 21 + 1 + 1));

  struct Case {
    ULONG capacity;
    NTSTATUS status;
  };
  // A roomy buffer of 256 bytes, the exact 108, and 106, which is one character short.
  for (const Case& c : {Case{256, STATUS_SUCCESS}, Case{bytes, STATUS_SUCCESS}, Case{bytes - 2, STATUS_BUFFER_TOO_SMALL}}) {
    // The 128 characters match the largest capacity of 256 bytes. The filler is no character of
    // the IDs, so a failed query that wrote to the start of the buffer would show.
    std::vector<char16_t> buffer(128, u'\xFFFF');
    ULONG length = 0;
    EXPECT_EQ(WdfDeviceQueryProperty(h.Device(), DevicePropertyHardwareID, c.capacity, buffer.data(), &length), c.status)
        << c.capacity;
    EXPECT_EQ(length, bytes) << c.capacity;  // the length needed, also when it does not fit
    if (c.status == STATUS_SUCCESS) EXPECT_EQ(std::u16string(buffer.data(), expected.size()), expected);
    else EXPECT_EQ(buffer[0], u'\xFFFF');
  }
}

TEST(WdfRequest, ParametersAndBuffers) {
  ferrowyn::faults::Scope faults;
  struct Seen {
    WDF_REQUEST_PARAMETERS parameters;
    NTSTATUS fullInput, longerInput, output, faultedOutput, unmarkNotMarked;
    std::uint8_t inputBytes[3];
    std::uint8_t firstOutputByte;
    bool distinct;
    WDFQUEUE queue;
  } seen{};
  NTSTATUS emptyInput = STATUS_SUCCESS;
  Harness h;
  h.hooks.defaultIo = [&](WDFREQUEST request, std::size_t outLength, std::size_t inLength, ULONG) {
    if (inLength == 0) {  // a direction of length 0 has no buffer, whatever the minimum
      PVOID buffer = nullptr;
      emptyInput = WdfRequestRetrieveInputBuffer(request, 0, &buffer, nullptr);
      WdfRequestComplete(request, STATUS_SUCCESS);
      return;
    }
    WDF_REQUEST_PARAMETERS_INIT(&seen.parameters);
    WdfRequestGetParameters(request, &seen.parameters);
    seen.unmarkNotMarked = WdfRequestUnmarkCancelable(request);
    PVOID input = nullptr;
    PVOID output = nullptr;
    std::size_t length = 0;
    seen.longerInput = WdfRequestRetrieveInputBuffer(request, inLength + 1, &input, &length);
    seen.fullInput = WdfRequestRetrieveInputBuffer(request, inLength, &input, &length);
    std::memcpy(seen.inputBytes, input, 3);
    ferrowyn::faults::Arm("WdfRequestRetrieveOutputBuffer", Fault{STATUS_INSUFFICIENT_RESOURCES});
    seen.faultedOutput = WdfRequestRetrieveOutputBuffer(request, 1, &output, &length);
    seen.output = WdfRequestRetrieveOutputBuffer(request, outLength, &output, &length);
    seen.firstOutputByte = output != nullptr ? static_cast<std::uint8_t*>(output)[0] : 0;
    seen.distinct = output != input;
    seen.queue = WdfRequestGetIoQueue(request);
    static_cast<std::uint8_t*>(output)[0] = 0x5A;
    WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, 1);
  };
  ASSERT_TRUE(h.Bring());
  HANDLE file = h.Open();
  Call call(6);
  const std::uint8_t input[] = {7, 8, 9};
  call.Send(file, kCodeDefault, input);
  ASSERT_TRUE(call.Wait());
  EXPECT_TRUE(call.Result(file));
  EXPECT_EQ(seen.parameters.Type, WdfRequestTypeDeviceControl);
  EXPECT_EQ(seen.parameters.Parameters.DeviceIoControl.InputBufferLength, 3u);
  EXPECT_EQ(seen.parameters.Parameters.DeviceIoControl.OutputBufferLength, 6u);
  EXPECT_EQ(seen.parameters.Parameters.DeviceIoControl.IoControlCode, kCodeDefault);
  EXPECT_EQ(seen.unmarkNotMarked, STATUS_INVALID_PARAMETER);  // "already not cancelable"
  EXPECT_EQ(seen.longerInput, STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(seen.fullInput, STATUS_SUCCESS);
  EXPECT_EQ(std::vector<std::uint8_t>(seen.inputBytes, seen.inputBytes + 3), std::vector<std::uint8_t>(input, input + 3));
  EXPECT_EQ(seen.faultedOutput, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(seen.output, STATUS_SUCCESS);
  // Not zeroed for the driver; with the shared layout the input sits at the output's start.
  const bool shared = ferrowyn::io::SharedSystemBuffer();
  EXPECT_EQ(seen.firstOutputByte, shared ? input[0] : ferrowyn::io::kOutputFill);
  EXPECT_EQ(seen.distinct, !shared);
  EXPECT_EQ(seen.queue, TestSideContext(h.Device())->defaultQueue);
  EXPECT_EQ(call.bytes, 1u);
  EXPECT_EQ(call.output[0], 0x5A);

  Call empty;
  empty.Send(file, kCodeDefault);
  ASSERT_TRUE(empty.Wait());
  EXPECT_EQ(emptyInput, STATUS_BUFFER_TOO_SMALL);
  CloseHandle(file);
}

TEST(WdfDriver, LoadFailuresAndCleanup) {
  {
    Harness h;
    // Stands in for the driver's entry point and binds to another library name; the status of the
    // failed bind is what LoadDriver must return, with no driver handle.
    auto wrongFramework = [](PVOID loader, PVOID, PDRIVER_OBJECT driverObject, PUNICODE_STRING) -> NTSTATUS {
      return FxBindFrameworkLibrary(loader, driverObject, u"WUDFx01000", 1, 11);
    };
    ferrowyn::wdf::DriverHandle* driver = nullptr;
    EXPECT_EQ(ferrowyn::wdf::LoadDriver(wrongFramework, &driver), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(driver, nullptr);
  }
  {
    Harness h;
    // The entry creates the driver object and then reports failure, so the framework has to delete
    // that object itself; the log must hold exactly one cleanup.
    h.hooks.driverEntry = [](PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath) -> NTSTATUS {
      WDF_DRIVER_CONFIG config;
      WDF_DRIVER_CONFIG_INIT(&config, nullptr);
      WDF_OBJECT_ATTRIBUTES attributes;
      WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
      attributes.EvtCleanupCallback = [](WDFOBJECT) { Current().log.Add("cleanup:driver"); };
      const NTSTATUS status = WdfDriverCreate(driverObject, registryPath, &attributes, &config, WDF_NO_HANDLE);
      return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;  // fails after the driver object exists
    };
    EXPECT_EQ(h.Load(), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(h.driver, nullptr);
    EXPECT_EQ(h.log.Entries(), std::vector<std::string>{"cleanup:driver"});
  }
  {
    Harness h;
    ASSERT_EQ(h.Load(), STATUS_SUCCESS);
    ferrowyn::wdf::UnloadDriver(h.driver);
    // The handle is no longer valid after the unload, so it is cleared to keep the harness from
    // holding on to it.
    h.driver = nullptr;
    EXPECT_EQ(h.log.Entries(), std::vector<std::string>{"cleanup:driver"});
  }
}

TEST(WdfDevice, AddAndStartFailures) {
  ferrowyn::faults::Scope faults;
  Harness h;
  ASSERT_EQ(h.Load(), STATUS_SUCCESS);
  ferrowyn::faults::Arm("WdfDeviceCreate", Fault{STATUS_INSUFFICIENT_RESOURCES});
  // Fails before a device exists, so it adds no cleanup entry; the single one counted further down
  // belongs to the next attempt.
  EXPECT_EQ(h.Add(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(h.device, nullptr);

  ferrowyn::faults::Arm("WdfIoQueueCreate", Fault{STATUS_UNSUCCESSFUL, 1});  // the second queue
  EXPECT_EQ(h.Add(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(h.device, nullptr);
  EXPECT_EQ(h.log.Count("cleanup:device"), 1u);  // the device made before the failure is gone

  // Takes effect at Start, not at Add: adding the device succeeds and the hardware is prepared
  // only when it starts.
  h.hooks.prepare = [] { return STATUS_DATA_ERROR; };
  ASSERT_EQ(h.Add(), STATUS_SUCCESS);
  EXPECT_EQ(h.Start(), STATUS_DATA_ERROR);
  EXPECT_EQ(h.log.Count("release"), 1u);  // release hardware undoes a failed prepare
  // A failed prepare stops the start before D0 entry, and the device interface is not published
  // either.
  EXPECT_EQ(h.log.Count("D0Entry:5"), 0u);
  EXPECT_TRUE(ferrowyn::io::GetDeviceInterfacePaths(kInterface).empty());
  // A device whose start failed cannot be started again; it can only be removed.
  EXPECT_EQ(h.Start(), STATUS_INVALID_DEVICE_STATE);
  // Removal must not repeat the release already done by the failed start, nor leave a D0 that was
  // never entered.
  h.Remove();
  EXPECT_EQ(h.log.Count("release"), 1u);
  EXPECT_EQ(h.log.Count("D0Exit:5"), 0u);
}

TEST(WdfDevice, RecordsPowerPolicyAndCapabilities) {
  ferrowyn::faults::Scope faults;
  Harness h;
  ASSERT_TRUE(h.Bring());
  EXPECT_FALSE(ferrowyn::wdf::IdleSettingsAssigned(h.device, nullptr));
  ferrowyn::faults::Arm("WdfDeviceAssignS0IdleSettings", Fault{STATUS_UNSUCCESSFUL});
  EXPECT_EQ(h.AssignIdle(700), STATUS_UNSUCCESSFUL);
  // A failed assignment records nothing, so the settings still count as unassigned until the same
  // call succeeds.
  EXPECT_FALSE(ferrowyn::wdf::IdleSettingsAssigned(h.device, nullptr));
  EXPECT_EQ(h.AssignIdle(700), STATUS_SUCCESS);
  WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS idle{};
  ASSERT_TRUE(ferrowyn::wdf::IdleSettingsAssigned(h.device, &idle));
  EXPECT_EQ(idle.IdleTimeout, 700u);

  WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS wake{};
  // The structure is filled by hand instead of by its INIT function, so its size has to be set
  // here.
  wake.Size = sizeof wake;
  wake.DxState = PowerDeviceMaximum;
  wake.Enabled = WdfFalse;
  EXPECT_EQ(WdfDeviceAssignSxWakeSettings(h.Device(), &wake), STATUS_SUCCESS);
  WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS recorded{};
  ASSERT_TRUE(ferrowyn::wdf::WakeSettingsAssigned(h.device, &recorded));
  EXPECT_EQ(recorded.Enabled, WdfFalse);

  WDF_DEVICE_PNP_CAPABILITIES caps;
  WDF_DEVICE_PNP_CAPABILITIES_INIT(&caps);
  caps.SurpriseRemovalOK = WdfTrue;
  WdfDeviceSetPnpCapabilities(h.Device(), &caps);
  WDF_DEVICE_PNP_CAPABILITIES seen{};
  ASSERT_TRUE(ferrowyn::wdf::PnpCapabilitiesAssigned(h.device, &seen));
  EXPECT_EQ(seen.SurpriseRemovalOK, WdfTrue);
  // The test never sets Address: this is the value left by the INIT function, showing that
  // untouched fields are recorded as they are.
  EXPECT_EQ(seen.Address, 0xFFFFFFFFu);

  // Sets only the action that the driver can query; no suspend is run here.
  ferrowyn::wdf::SetSystemPowerAction(h.device, PowerActionHibernate);
  EXPECT_EQ(WdfDeviceGetSystemPowerAction(h.Device()), PowerActionHibernate);
}

}  // namespace
