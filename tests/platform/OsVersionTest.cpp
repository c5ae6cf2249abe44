// GetVersionExW: configured values, the size check and the fault.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/Faults.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/Win32.h"

namespace {

// The configured version is shared by the whole process, so it is reset before and after each
// test; none inherits another's values.
class OsVersion : public ::testing::Test {
 protected:
  void SetUp() override { ferrowyn::win32::ResetSystemConfig(); }
  void TearDown() override { ferrowyn::win32::ResetSystemConfig(); }
  // The size field has to be filled in before the call, as GetVersionExW checks it. The other
  // fields are zero, so any write shows.
  static OSVERSIONINFOW Zeroed() {
    OSVERSIONINFOW info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    return info;
  }
  ferrowyn::faults::Scope faults_;
};

TEST_F(OsVersion, DefaultAndConfiguredVersions) {
  OSVERSIONINFOW info = Zeroed();
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwBuildNumber, 22631u);
  EXPECT_EQ(info.dwPlatformId, 2u);
  EXPECT_EQ(info.szCSDVersion[0], u'\0');

  // 200 characters do not fit the 128-element field: 127 are kept and the last element holds the
  // terminator.
  ferrowyn::win32::SetOsVersion({10, 0, 26100, VER_PLATFORM_WIN32_NT, std::u16string(200, u'x')});
  info = Zeroed();
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwBuildNumber, 26100u);
  EXPECT_EQ(std::u16string(info.szCSDVersion), std::u16string(127, u'x')) << "cut to fit with its terminator";
}

TEST_F(OsVersion, WrongSizeAndFaultFailWithoutWriting) {
  OSVERSIONINFOW info = Zeroed();
  // Eight bytes too large matches no accepted size, so the call must refuse before filling any
  // field.
  info.dwOSVersionInfoSize = sizeof info + 8;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(GetVersionExW(&info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(info.dwMajorVersion, 0u);
  EXPECT_FALSE(GetVersionExW(nullptr));

  // Restores the correct size, so only the armed fault can make the next call fail.
  info = Zeroed();
  ferrowyn::faults::Arm("GetVersionExW", {ERROR_ACCESS_DENIED});
  EXPECT_FALSE(GetVersionExW(&info));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(info.dwBuildNumber, 0u);
}

}  // namespace
