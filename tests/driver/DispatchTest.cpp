// Dispatch of the control codes: the refused codes, the codes forwarded to the sequential
// queue, failed buffer retrieval, and requests that find no device object on the default
// queue.
#include "common/MocIoctl.h"
#include "driver/entry/DeviceContext.h"
#include "platform/io/DeviceIo.h"
#include "platform/win32/Win32.h"
#include "tests/driver/HostedDriver.h"

extern "C" NTSTATUS FxDriverEntryUm(PVOID loaderInterface, PVOID context, PDRIVER_OBJECT driverObject,
                                    PUNICODE_STRING registryPath);

namespace ferrowyn::testing {
namespace {

class RefusedCode : public HostedDriver, public ::testing::WithParamInterface<ULONG> {};

TEST_P(RefusedCode, IsNotSupported) {
  const Reply reply = Send(GetParam(), {}, 16);
  EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
  EXPECT_EQ(reply.error, io::Win32ErrorFromCompletion(STATUS_NOT_SUPPORTED));
  EXPECT_EQ(reply.information, 0u);
}

INSTANTIATE_TEST_SUITE_P(Codes, RefusedCode,
                         ::testing::Values(IOCTL_BIOMETRIC_VENDOR,
                                           BiometricControlCode(0xC10),   // a private function the table lacks
                                           BiometricControlCode(0x006),   // a public function the table lacks
                                           CTL_CODE(0x22, 0xC01, METHOD_BUFFERED, FILE_ANY_ACCESS)));

class ForwardedCode : public HostedDriver, public ::testing::WithParamInterface<ULONG> {};

// Each of these codes is handed to the sequential queue: a failing forward shows it (the
// request gets the forward's status), and without the fault the request is presented
// there and answered by its handler (until a handler exists, refused by the queue).
TEST_P(ForwardedCode, GoesToTheSequentialQueue) {
  const ULONG code = GetParam();
  const std::vector<std::uint8_t> input(4, 1);
  ferrowyn::faults::Arm("WdfRequestForwardToIoQueue", {STATUS_REQUEST_NOT_ACCEPTED});
  EXPECT_EQ(Send(code, input, 8).status, STATUS_REQUEST_NOT_ACCEPTED);
  const Reply reply = Send(code, input, 8);
  EXPECT_NE(reply.status, STATUS_REQUEST_NOT_ACCEPTED);
  EXPECT_NE(reply.status, STATUS_PENDING);
}

INSTANTIATE_TEST_SUITE_P(Codes, ForwardedCode,
                         ::testing::Values(IOCTL_MOC_CONNECT_SECURE, IOCTL_MOC_ENROLL_BEGIN, IOCTL_MOC_ENROLL_COMMIT,
                                           IOCTL_MOC_IDENTIFY, IOCTL_MOC_ACCEPT_SAMPLE, IOCTL_MOC_CHECK_DUPLICATE,
                                           IOCTL_MOC_READ_TEMPLATES, IOCTL_MOC_DELETE_TEMPLATE,
                                           IOCTL_MOC_POST_MATCH_RESULT, IOCTL_MOC_ENROLL_END,
                                           IOCTL_MOC_CHECK_SLOTS_FULL, IOCTL_MOC_UPDATE_FIRMWARE_FILE));

using Dispatch = HostedDriver;

// The end of an enrolment is answered at once, on the sequential queue.
TEST_F(Dispatch, EnrollmentEndSucceeds) {
  const Reply reply = Send(IOCTL_MOC_ENROLL_END);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, 0u);
}

// A buffer the framework cannot hand over reads as none: the copying codes answer with
// no bytes, and the sample echo is refused as too short.
TEST_F(Dispatch, AFailedBufferRetrievalReadsAsNoBuffer) {
  ferrowyn::faults::Arm("WdfRequestRetrieveOutputBuffer", {STATUS_BUFFER_TOO_SMALL});
  Reply reply = Send(IOCTL_MOC_GET_DEVICE_PARAMETERS, {}, 8);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, 0u);

  ferrowyn::faults::Arm("WdfRequestRetrieveInputBuffer", {STATUS_BUFFER_TOO_SMALL});
  reply = Send(IOCTL_MOC_POST_SAMPLE_RESULT, std::vector<std::uint8_t>(9, 0), 0);
  EXPECT_EQ(reply.status, STATUS_INVALID_PARAMETER);

  ferrowyn::faults::Arm("WdfRequestRetrieveOutputBuffer", {STATUS_BUFFER_TOO_SMALL});
  reply = Send(IOCTL_BIOMETRIC_GET_ATTRIBUTES, {}, 1580);
  EXPECT_EQ(reply.status, E_INVALIDARG);
}

// The driver linked into the test, so the test can reach its device context: a request
// that finds no device object there is completed with the HRESULT of
// ERROR_INVALID_FUNCTION on the default queue, before any forward: a code of the sequential
// queue (IOCTL_MOC_IDENTIFY here) never reaches that queue, whose own no-device branch no
// test reaches.
class NoDeviceObject : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.UseEntry(FxDriverEntryUm);
    ASSERT_TRUE(host_.Start(PluggedDevice())) << host_.Error();
    device_ = ferrowyn::io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
    ASSERT_NE(device_, INVALID_HANDLE_VALUE);
    context_ = DeviceContextOf(host_.DeviceObject());
    ASSERT_NE(context_, nullptr);
    ASSERT_NE(context_->DeviceObject, nullptr);
  }
  void TearDown() override {
    if (context_ && saved_) context_->DeviceObject = saved_;
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
    host_.Shutdown();
  }

  ferrowyn::host::FrameworkHost host_;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  DEVICE_CONTEXT* context_ = nullptr;
  CBioDev* saved_ = nullptr;
};

TEST_F(NoDeviceObject, RequestsAreCompletedWithInvalidFunction) {
  saved_ = context_->DeviceObject;
  context_->DeviceObject = nullptr;
  for (ULONG code : {IOCTL_BIOMETRIC_GET_ATTRIBUTES, IOCTL_MOC_GET_VERSION_INFO, IOCTL_MOC_IDENTIFY}) {
    const Reply reply = SendRequest(device_, code, {}, 1580);
    EXPECT_EQ(reply.status, HRESULT_INVALID_FUNCTION) << std::hex << code;
    EXPECT_EQ(reply.error, ERROR_INVALID_FUNCTION);
  }
}

}  // namespace
}  // namespace ferrowyn::testing
