// Device interfaces as a client finds them: published at start under a path of the device,
// listed and openable only while enabled (open handles keep working), withdrawn at
// removal, after which requests on an old handle fail.
#include <gtest/gtest.h>

#include "WdfTestDriver.h"
#include "platform/base/Utf16.h"
#include "platform/win32/Win32.h"

namespace {

using namespace wdftest;

TEST(IoInterfaces, PathsFollowTheEnabledState) {
  Harness h;
  ASSERT_EQ(h.Load(), STATUS_SUCCESS);
  ASSERT_EQ(h.Add(), STATUS_SUCCESS);
  EXPECT_TRUE(ferrowyn::io::GetDeviceInterfacePaths(kInterface).empty());  // not before the start
  ASSERT_EQ(h.Start(), STATUS_SUCCESS);

  const auto paths = ferrowyn::io::GetDeviceInterfacePaths(kInterface);
  ASSERT_EQ(paths.size(), 1u);
  const std::string path = ferrowyn::text::ToUtf8(paths[0]);
  EXPECT_EQ(path.rfind("\\\\?\\ferrowyn#", 0), 0u) << path;
  EXPECT_NE(path.find("#{5A1B2C3D-0102-4304-8506-0708090A0B0C}"), std::string::npos) << path;
  EXPECT_TRUE(ferrowyn::wdf::InterfaceEnabled(h.device, kInterface));

  std::u16string lower = paths[0];
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  HANDLE file = CreateFileW(lower.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);

  WdfDeviceSetDeviceInterfaceState(h.Device(), &kInterface, nullptr, FALSE);
  EXPECT_TRUE(ferrowyn::io::GetDeviceInterfacePaths(kInterface).empty());
  EXPECT_EQ(ferrowyn::io::OpenDeviceInterface(kInterface), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(ferrowyn::wdf::InterfaceEnabled(h.device, kInterface));
  Call call;
  call.Send(file, kCodeDefault);
  ASSERT_TRUE(call.Wait());
  EXPECT_TRUE(call.Result(file));  // an open handle keeps working

  WdfDeviceSetDeviceInterfaceState(h.Device(), &kInterface, nullptr, TRUE);
  HANDLE again = h.Open();
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  const auto history = ferrowyn::wdf::InterfaceHistory(h.device);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_FALSE(history[0].enabled);
  EXPECT_TRUE(history[1].enabled);
  EXPECT_TRUE(history[1].guid == kInterface);

  h.Remove();
  EXPECT_TRUE(ferrowyn::io::GetDeviceInterfacePaths(kInterface).empty());
  DWORD bytes = 0;
  EXPECT_FALSE(DeviceIoControl(again, kCodeDefault, nullptr, 0, nullptr, 0, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);  // STATUS_NO_SUCH_DEVICE, converted
  CloseHandle(again);
  CloseHandle(file);
}

}  // namespace
