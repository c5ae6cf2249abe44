// The handle table: closing removes the handle and drops only the table's reference, and
// every call on a handle that names nothing (or nothing of the right kind) fails cleanly.
#include <gtest/gtest.h>

#include "platform/win32/Win32.h"

namespace {

using ferrowyn::win32::InsertHandle;
using ferrowyn::win32::KernelObject;
using ferrowyn::win32::ReferenceHandle;

// Probe stands for a kernel object and counts its OnClose calls in an int owned by the test, which
// must outlive it. Tests put a Probe in the handle table with InsertHandle, then close or look up
// the handle and compare the count, the number of open handles and the object's lifetime. Since
// Probe is neither an event nor a thread, it also serves as the open handle of the wrong kind. The
// parameterized tests run the same calls on each sort of unusable handle.
class Probe : public KernelObject {
 public:
  explicit Probe(int& closes) : closes_(closes) {}
  void OnClose() override { ++closes_; }

 private:
  int& closes_;
};

TEST(Handles, CloseCallsOnCloseOnceAndTheObjectLivesWhileReferenced) {
  int closes = 0;
  const std::size_t before = ferrowyn::win32::OpenHandleCount();
  auto probe = std::make_shared<Probe>(closes);
  // The weak pointer shows when the object dies without keeping it alive. Moving probe into the
  // table leaves no strong reference in the test.
  std::weak_ptr<Probe> watch = probe;
  HANDLE handle = InsertHandle(std::move(probe));
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ferrowyn::win32::OpenHandleCount(), before + 1);

  auto held = ReferenceHandle(handle);
  EXPECT_TRUE(CloseHandle(handle));
  // OnClose runs when the handle is closed, even though held still keeps the object alive; it
  // doesn't wait for destruction.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(ferrowyn::win32::OpenHandleCount(), before);
  EXPECT_EQ(ReferenceHandle(handle), nullptr);
  EXPECT_FALSE(watch.expired()) << "a holder keeps the object after the handle is closed";
  held.reset();
  EXPECT_TRUE(watch.expired());

  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The failed second close must not reach the object again.
  EXPECT_EQ(closes, 1);
}

TEST(Handles, HandleValuesAreNotReused) {
  int closes = 0;
  HANDLE first = InsertHandle(std::make_shared<Probe>(closes));
  ASSERT_TRUE(CloseHandle(first));
  // The first handle is already closed here, the moment at which a freed value could be given out
  // again and an old copy would reach the new object.
  HANDLE second = InsertHandle(std::make_shared<Probe>(closes));
  EXPECT_NE(first, second);
  EXPECT_TRUE(CloseHandle(second));
}

// A handle that names nothing waitable, in each way a caller can get one.
enum class BadHandle { Null, Invalid, Closed, NotWaitable };

class UnusableHandle : public ::testing::TestWithParam<BadHandle> {
 protected:
  void SetUp() override {
    switch (GetParam()) {
      case BadHandle::Null: handle_ = nullptr; break;
      case BadHandle::Invalid: handle_ = INVALID_HANDLE_VALUE; break;
      case BadHandle::Closed:
        // The event is created signalled, so if the closed handle still led to it, the wait would
        // succeed at once instead of failing.
        handle_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        ASSERT_TRUE(CloseHandle(handle_));
        break;
      case BadHandle::NotWaitable:
        handle_ = InsertHandle(std::make_shared<Probe>(closes_));
        // Only this kind leaves a handle open, so only it is closed in TearDown, while closes_
        // still exists for OnClose to count in.
        owned_ = true;
        break;
    }
  }
  void TearDown() override {
    if (owned_) CloseHandle(handle_);
  }
  HANDLE handle_ = nullptr;
  int closes_ = 0;
  bool owned_ = false;
};

TEST_P(UnusableHandle, WaitFailsWithInvalidHandle) {
  SetLastError(ERROR_SUCCESS);
  // The zero timeout returns at once, and the result must be WAIT_FAILED, not WAIT_TIMEOUT, which
  // would suggest a valid object.
  EXPECT_EQ(WaitForSingleObject(handle_, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_P(UnusableHandle, EventAndThreadCallsFail) {
  DWORD exitCode = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SetEvent(handle_));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ResetEvent(handle_));
  EXPECT_FALSE(GetExitCodeThread(handle_, &exitCode));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_P(UnusableHandle, CloseFailsUnlessTheHandleIsOpen) {
  if (GetParam() == BadHandle::NotWaitable) {
    EXPECT_TRUE(CloseHandle(handle_));
    // Keeps TearDown from closing the same handle a second time.
    owned_ = false;
    return;
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(handle_));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnusableHandle,
                         ::testing::Values(BadHandle::Null, BadHandle::Invalid, BadHandle::Closed,
                                           BadHandle::NotWaitable));

}  // namespace
