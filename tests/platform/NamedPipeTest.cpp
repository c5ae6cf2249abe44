// Named pipes of the stand-in: a FIFO below the file root for as long as an instance is
// open, the instance limit, the refused names and modes, and the fault.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/base/Faults.h"
#include "platform/win32/Handles.h"
#include "platform/win32/NamedPipe.h"
#include "tests/platform/FileRootFixture.h"

namespace {

using NamedPipe = FileRootTest;

// Messages on the write side, bytes on the read side, and blocking calls: the valid mode from
// which the refused rows depart.
constexpr DWORD kMessageMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_BYTE | PIPE_WAIT;

// Defaults describe a pipe that is accepted, so each test states only the argument it is about.
// Failure is INVALID_HANDLE_VALUE, not null.
HANDLE Create(const char16_t* name, DWORD maxInstances = 255, DWORD openMode = PIPE_ACCESS_DUPLEX,
              DWORD pipeMode = kMessageMode) {
  return CreateNamedPipeW(name, openMode, pipeMode, maxInstances, 20000, 20000, 0, nullptr);
}

// False for a missing path as well as for another kind of file, so one check covers both existence
// and type.
bool IsFifo(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

TEST_F(NamedPipe, ExistsBelowTheRootWhileAnInstanceIsOpen) {
  // Compared again at the end, so a handle left open by any step below shows up.
  const std::size_t handles = ferrowyn::win32::OpenHandleCount();
  // The leaf of \\.\Pipe\EnrollRecordPipe becomes a file of that name in the root's Pipe folder.
  const std::filesystem::path fifo = root_ / "Pipe" / "EnrollRecordPipe";
  HANDLE first = Create(u"\\\\.\\Pipe\\EnrollRecordPipe");
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(IsFifo(fifo));
  HANDLE second = Create(u"\\\\.\\pipe\\ENROLLRECORDPIPE");  // names match without regard to case
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ferrowyn::win32::NamedPipeInstances(u"\\\\.\\Pipe\\EnrollRecordPipe"), 2u);

  EXPECT_TRUE(DisconnectNamedPipe(first));
  EXPECT_TRUE(CloseHandle(first));
  // One instance is still open, so the FIFO has to outlive the first close; only the last close
  // removes it.
  EXPECT_TRUE(IsFifo(fifo));
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_FALSE(std::filesystem::exists(fifo));
  EXPECT_EQ(ferrowyn::win32::NamedPipeInstances(u"\\\\.\\Pipe\\EnrollRecordPipe"), 0u);
  EXPECT_EQ(ferrowyn::win32::OpenHandleCount(), handles);
}

TEST_F(NamedPipe, OneInstanceMoreThanTheFirstAllowedIsBusy) {
  HANDLE first = Create(u"\\\\.\\Pipe\\Limited", 1);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  // With a limit of 1 the open instance uses up the only place. Closing it frees the place, so the
  // same call works again below.
  EXPECT_EQ(Create(u"\\\\.\\Pipe\\Limited", 1), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
  CloseHandle(first);
  HANDLE again = Create(u"\\\\.\\Pipe\\Limited", 1);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

// Arguments that CreateNamedPipeW must refuse, and the error it must give for them.
struct RefusedPipe {
  const char* label;
  const char16_t* name;
  DWORD openMode;
  DWORD pipeMode;
  DWORD maxInstances;
  DWORD error;
};

class NamedPipeRefused : public NamedPipe, public testing::WithParamInterface<RefusedPipe> {};

TEST_P(NamedPipeRefused, LeavesNoFifoAndNoHandle) {
  const std::size_t handles = ferrowyn::win32::OpenHandleCount();
  const RefusedPipe& c = GetParam();
  EXPECT_EQ(Create(c.name, c.maxInstances, c.openMode, c.pipeMode), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), c.error);
  // Even the Pipe folder is absent, so the arguments have to be checked before anything is created
  // on disk.
  EXPECT_FALSE(std::filesystem::exists(root_ / "Pipe"));
  EXPECT_EQ(ferrowyn::win32::OpenHandleCount(), handles);
}

// A bad or null name gives ERROR_INVALID_NAME, and a bad mode or instance count gives
// ERROR_INVALID_PARAMETER. The leaf ".." is refused because it would name the root itself instead
// of a file in the Pipe folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedPipeRefused,
    testing::Values(
        RefusedPipe{"NotAPipeName", u"C:\\EnrollRecordPipe", PIPE_ACCESS_DUPLEX, kMessageMode, 255, ERROR_INVALID_NAME},
        RefusedPipe{"EmptyLeaf", u"\\\\.\\Pipe\\", PIPE_ACCESS_DUPLEX, kMessageMode, 255, ERROR_INVALID_NAME},
        RefusedPipe{"LeafClimbsOut", u"\\\\.\\Pipe\\..", PIPE_ACCESS_DUPLEX, kMessageMode, 255, ERROR_INVALID_NAME},
        RefusedPipe{"NullName", nullptr, PIPE_ACCESS_DUPLEX, kMessageMode, 255, ERROR_INVALID_NAME},
        RefusedPipe{"NoDirection", u"\\\\.\\Pipe\\P", 0, kMessageMode, 255, ERROR_INVALID_PARAMETER},
        RefusedPipe{"MessageReadOnBytePipe", u"\\\\.\\Pipe\\P", PIPE_ACCESS_DUPLEX,
                    PIPE_TYPE_BYTE | PIPE_READMODE_MESSAGE, 255, ERROR_INVALID_PARAMETER},
        RefusedPipe{"NoInstances", u"\\\\.\\Pipe\\P", PIPE_ACCESS_DUPLEX, kMessageMode, 0, ERROR_INVALID_PARAMETER}),
    [](const testing::TestParamInfo<RefusedPipe>& info) { return std::string(info.param.label); });

TEST_F(NamedPipe, ArmedFaultFailsCreationWithItsError) {
  ferrowyn::faults::Scope scope;
  // The name and mode used below are valid, so the armed error is the only reason for the failure,
  // and no FIFO may remain.
  ferrowyn::faults::Arm("CreateNamedPipeW", {.value = ERROR_PIPE_BUSY});
  EXPECT_EQ(Create(u"\\\\.\\Pipe\\EnrollRecordPipe"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
  EXPECT_FALSE(std::filesystem::exists(root_ / "Pipe" / "EnrollRecordPipe"));
}

TEST_F(NamedPipe, DisconnectWantsAPipeHandle) {
  EXPECT_FALSE(DisconnectNamedPipe(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // An open handle of the wrong kind must be refused just like an invalid one.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(DisconnectNamedPipe(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(event);
}

}  // namespace
