// The leak baseline's counts and its check.
#include "tests/support/LeakBaseline.h"

#include <gtest/gtest.h>

#include "platform/wdf/FrameworkControl.h"
#include "platform/win32/ConsoleCtrl.h"
#include "platform/win32/Handles.h"
#include "platform/win32/PowerNotify.h"

namespace ferrowyn::testing {

// Records three live counts before a test and compares them with the counts after it. Take has to
// run first, since an untaken baseline is all zeros.
void LeakBaseline::Take() {
  memoryObjects_ = ferrowyn::wdf::LiveMemoryObjects();
  handles_ = ferrowyn::win32::OpenHandleCount();
  registryKeys_ = ferrowyn::wdf::OpenRegistryKeys();
}

// The comparisons are for equality, so a count that fell below the baseline fails too.
void LeakBaseline::ExpectNothingLeft() const {
  EXPECT_EQ(ferrowyn::win32::PowerNotificationCount(), 0u);
  EXPECT_EQ(ferrowyn::win32::ConsoleCtrlHandlerCount(), 0u);
  EXPECT_EQ(ferrowyn::wdf::LiveMemoryObjects(), memoryObjects_);
  EXPECT_EQ(ferrowyn::wdf::OpenRegistryKeys(), registryKeys_);
  EXPECT_EQ(ferrowyn::wdf::LiveRequests(), 0u);
  EXPECT_EQ(ferrowyn::win32::OpenHandleCount(), handles_);
}

}  // namespace ferrowyn::testing
