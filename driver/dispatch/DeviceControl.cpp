// Dispatch of the control codes on the two queues.
//
// The default queue answers the public codes, the capture request and the codes that need
// no device command itself, and forwards the codes that drive the device's enrolment and
// matching commands to the sequential queue, where they run one at a time and only in D0.
// A code without handler is reported back to the queue callback, which completes it with
// STATUS_NOT_SUPPORTED.
#include "common/MocIoctl.h"
#include "driver/device/CBioDev.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x3feea449, 0x928d, 0x422a, {0xa4, 0xc4, 0xa2, 0xbc, 0x7a, 0xca, 0x78, 0x64}};
}  // namespace

NTSTATUS CBioDev::OnDeviceControl(WDFREQUEST request, std::size_t outputLength, std::size_t inputLength,
                                  ULONG ioControlCode) {
  UNREFERENCED_PARAMETER(outputLength);
  UNREFERENCED_PARAMETER(inputLength);
  switch (ioControlCode) {
    case IOCTL_BIOMETRIC_GET_ATTRIBUTES:
      GetAttributes(request);
      break;
    case IOCTL_BIOMETRIC_RESET:
      ResetSensor(request);
      break;
    case IOCTL_BIOMETRIC_CALIBRATE:
      CalibrateSensor(request);
      break;
    case IOCTL_BIOMETRIC_GET_SENSOR_STATUS:
      GetSensorStatus(request);
      break;
    case IOCTL_BIOMETRIC_CAPTURE_DATA:
      CaptureData(request);
      break;
    case IOCTL_BIOMETRIC_VENDOR:
      DRV_TRACE_ERROR(10, "vendor control code refused");
      WdfRequestComplete(request, STATUS_NOT_SUPPORTED);
      break;
    case IOCTL_MOC_CONNECT_SECURE:
    case IOCTL_MOC_ENROLL_BEGIN:
    case IOCTL_MOC_ENROLL_COMMIT:
    case IOCTL_MOC_IDENTIFY:
    case IOCTL_MOC_ACCEPT_SAMPLE:
    case IOCTL_MOC_CHECK_DUPLICATE:
    case IOCTL_MOC_READ_TEMPLATES:
    case IOCTL_MOC_DELETE_TEMPLATE:
    case IOCTL_MOC_POST_MATCH_RESULT:
    case IOCTL_MOC_ENROLL_END:
    case IOCTL_MOC_CHECK_SLOTS_FULL:
    case IOCTL_MOC_UPDATE_FIRMWARE_FILE:
      ForwardToSequentialQueue(request);
      break;
    case IOCTL_MOC_GET_DEVICE_PARAMETERS:
      GetDeviceParameters(request);
      break;
    case IOCTL_MOC_GET_HOST_ID:
      GetHostId(request);
      break;
    case IOCTL_MOC_GET_CONNECT_FLAG:
      GetConnectRequestedFlag(request);
      break;
    case IOCTL_MOC_POST_SAMPLE_RESULT:
      PostSampleResult(request);
      break;
    case IOCTL_MOC_DELETE_TEMPLATES:
      DeleteTemplates(request);
      break;
    case IOCTL_MOC_RECORD_BEGIN:
      BeginEnrollRecord(request);
      break;
    case IOCTL_MOC_RECORD_PIPE:
      ControlEnrollRecordPipe(request);
      break;
    case IOCTL_MOC_RECORD_READ:
      ReadEnrollRecord(request);
      break;
    case IOCTL_MOC_RECORD_READ_FREE:
      ReadAndFreeEnrollRecord(request);
      break;
    case IOCTL_MOC_GET_VERSION_INFO:
      GetVersionInfo(request);
      break;
    default:
      return STATUS_NOT_SUPPORTED;
  }
  return STATUS_SUCCESS;
}

NTSTATUS CBioDev::OnSequentialDeviceControl(WDFREQUEST request, std::size_t outputLength, std::size_t inputLength,
                                            ULONG ioControlCode) {
  switch (ioControlCode) {
    case IOCTL_MOC_POST_MATCH_RESULT:
      PostMatchResult(request);
      return STATUS_SUCCESS;
    case IOCTL_MOC_ENROLL_END:
      EndEnrollment(request);
      return STATUS_SUCCESS;
    case IOCTL_MOC_CHECK_SLOTS_FULL:
      CheckTemplateSlotsFull(request);
      return STATUS_SUCCESS;
    case IOCTL_MOC_UPDATE_FIRMWARE_FILE:
      UpdateFirmwareFromFile(request);
      return STATUS_SUCCESS;
    default:
      return PassThroughControl(request, outputLength, inputLength, ioControlCode);
  }
}

// The end of an enrolment: the request is answered at once, then, on devices that ask for
// it, the driver waits for the next capture start (the wait takes the device lock itself
// and keeps the sequential queue busy). The flags are read and cleared before the
// completion, because once the client has its answer it may remove the device.
void CBioDev::EndEnrollment(WDFREQUEST request) {
  DRV_TRACE_INFO(11, "enrolment end");
  CaptureStartedFlag.store(0);
  const bool waitForCaptureStart = FeatureFlag2 != 0;
  WdfRequestComplete(request, STATUS_SUCCESS);
  if (waitForCaptureStart) WaitCaptureStart(2000, false);
}
