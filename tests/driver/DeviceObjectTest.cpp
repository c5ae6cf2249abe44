// The device object on its own: the defaults of a new object and its state table.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/device/CMocBioDev.h"
#include "driver/states/DevStates.h"
#include "platform/base/Utf16.h"

namespace {

// The object is built from a null argument and no method is called on it, so the values come from
// construction alone.
TEST(DeviceObject, ANewObjectHasItsDefaults) {
  CMocBioDev device(nullptr);
  EXPECT_EQ(device.CurrentStateId, 0u);
  EXPECT_EQ(device.TemplateCapacity, 10);
  EXPECT_EQ(device.IdleTimeoutMs, 500u);
  EXPECT_EQ(device.DisplayState, 0xFF);
  EXPECT_EQ(device.ConsoleLockState, 0xFFFFFFFFu);
  EXPECT_EQ(device.LastResultCode, 0xFF);
  // The extra parentheses keep the preprocessor from taking the commas between the braces as macro
  // argument separators.
  EXPECT_EQ(device.CaptureStatusBlock, (std::array<UCHAR, 5>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // The unopened pipe is INVALID_HANDLE_VALUE, not null, so a null check would take it for an open
  // one.
  EXPECT_EQ(device.RecordPipe, INVALID_HANDLE_VALUE);
  const auto* parameters = reinterpret_cast<const UCHAR*>(&device.DeviceParameters);
  EXPECT_TRUE(std::all_of(parameters, parameters + 8, [](UCHAR b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(std::begin(device.HostId.Bytes), std::end(device.HostId.Bytes), [](UCHAR b) { return b == 0; }));
  EXPECT_EQ(device.UsbVid, 0);
  EXPECT_EQ(device.PendingCaptureRequest, nullptr);
  EXPECT_EQ(device.Link, nullptr);
  EXPECT_EQ(device.Channel, nullptr);
  EXPECT_EQ(device.ConnectRequestedFlag.load(), 0u);
  EXPECT_EQ(device.CaptureStartedFlag.load(), 0u);
  EXPECT_EQ(device.ManufacturerName[0], 0);
  EXPECT_EQ(device.HardwareIdList.Capacity, 256u);
  EXPECT_NE(device.HardwareIdList.Buffer, nullptr);
  EXPECT_TRUE(device.HardwareIdList.Strings.empty());
}

TEST(DeviceObject, TheStateTableHoldsTheSevenStatesById) {
  CMocBioDev device(nullptr);
  // Indexed by state id, so the order matters: names[3] is D2Capture.
  const char16_t* names[] = {u"D0Idle", u"D2Idle", u"D0Capture", u"D2Capture", u"D0Download", u"D0Rom", u"CD3Remove"};
  // Must stop the test on a mismatch, since an eighth state would make the loop read past the end
  // of names.
  ASSERT_EQ(device.StateMap.size(), 7u);
  ULONG id = 0;
  for (const auto& [stateId, state] : device.StateMap) {
    EXPECT_EQ(stateId, id);
    EXPECT_TRUE(ferrowyn::text::WideEquals(state->GetName(), names[id])) << id;
    ++id;
  }
  device.SetState(kStateD2Capture);
  // Compares the pointers: the current state has to be the table's own object under id 3, not
  // another one with the same name.
  EXPECT_EQ(device.GetCurrentState(), device.StateMap.at(3));
  EXPECT_TRUE(ferrowyn::text::WideEquals(device.GetCurrentState()->GetName(), u"D2Capture"));
}

}  // namespace
