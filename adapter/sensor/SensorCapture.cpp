// The capture cycle: StartCapture sends the driver's capture request overlapped and hands
// the service the context's overlapped structure; the service waits on its event (and may
// call Cancel from another thread meanwhile); FinishCapture collects the request and reads
// the capture status byte; PushDataToEngine gives the sample to the engine adapter, or
// ExportSensorData a copy of it.
//
// Only a whole capture reply counts as captured: the driver's refusal (a short reply that
// carries the error in WinBioHresult) and its size answer are reported as failures, and a
// new capture forgets the verdict of the last one, so no capture is ever collected as
// another's. Offsets and sizes in the reply are checked against the buffer (CaptureReply.h).
#include <cstring>

#include "adapter/deviceio/DeviceRequest.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "adapter/sensor/CaptureReply.h"
#include "adapter/sensor/SensorAdapter.h"
#include "adapter/sensor/SensorContext.h"
#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "platform/io/DeviceIo.h"

namespace {

constexpr GUID kTraceFileGuid = {0x8e2f4a19, 0x6c07, 0x4d3b, {0x95, 0xa8, 0x3f, 0x71, 0x0d, 0xb6, 0x2e, 0xc4}};

#define SENSOR_RESULT(number, member, hr) \
  ADAPTER_TRACE_INFO(number, member ": result 0x%08X", static_cast<ULONG>(hr))

constexpr WINBIO_REGISTERED_FORMAT kDriverFormat = {WINBIO_ANSI_381_FORMAT_OWNER, WINBIO_ANSI_381_FORMAT_TYPE};
constexpr HRESULT kCancelledWhileDisplayOff = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_AVAILABLE);
constexpr HRESULT kDeviceBusy = FERROWYN_HR(0x80098006);  // WINBIO_E_DEVICE_BUSY

std::span<const std::uint8_t, kCaptureBufferSize> Reply(const SensorContext* context) {
  return std::span<const std::uint8_t, kCaptureBufferSize>(context->CaptureBuffer, kCaptureBufferSize);
}

// The first capture of a context: the engine's preferred format, and the driver's
// attributes to check it against.
HRESULT ChooseFormat(PWINBIO_PIPELINE Pipeline, SensorContext* context) {
  if (Pipeline->EngineInterface == nullptr) return E_POINTER;
  if (Pipeline->EngineInterface->QueryPreferredFormat == nullptr) return E_NOTIMPL;
  HRESULT hr = Pipeline->EngineInterface->QueryPreferredFormat(Pipeline, &context->StandardFormat,
                                                               &context->VendorFormat);
  if (FAILED(hr)) return hr;

  std::memset(&context->Attributes, 0, sizeof context->Attributes);
  DWORD returned = 0;
  DWORD error = ERROR_SUCCESS;
  if (!SendDeviceRequest(Pipeline, IOCTL_BIOMETRIC_GET_ATTRIBUTES, nullptr, 0, &context->Attributes,
                         context->AttributesSize, &error, &returned)) {
    ADAPTER_TRACE_ERROR(20, "SensorAdapterStartCapture: attributes request failed, error %u", error);
    return AdapterHresultFromWin32(error);
  }
  if (returned < context->AttributesSize) {
    ADAPTER_TRACE_ERROR(21, "SensorAdapterStartCapture: attributes reply of %u bytes", returned);
    return AdapterHresultFromWin32(0);
  }
  hr = context->Attributes.WinBioHresult;
  if (FAILED(hr)) return hr;
  // The stored record has room for one supported format; no entry past it is read.
  bool listed = false;
  for (ULONG i = 0; i < context->Attributes.SupportedFormatEntries && i < 1; ++i) {
    const WINBIO_REGISTERED_FORMAT& format = context->Attributes.SupportedFormat[i];
    listed = listed || (format.Owner == context->StandardFormat.Owner && format.Type == context->StandardFormat.Type);
  }
  if (!listed) context->StandardFormat = kDriverFormat;
  return hr;
}

}  // namespace

HRESULT SensorAdapterStartCapture(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose, LPOVERLAPPED* Overlapped) {
  ADAPTER_TRACE_INFO(1, "SensorAdapterStartCapture: entry, purpose %u", Purpose);
  HRESULT hr = S_OK;
  SensorContext* context = nullptr;
  if (Pipeline == nullptr || Purpose == 0 || Overlapped == nullptr) {
    hr = E_POINTER;
  } else if (*Overlapped = nullptr, (context = Pipeline->SensorContext) == nullptr) {
    hr = WINBIO_E_INVALID_DEVICE_STATE;
  } else if (context->CapturePending != 0) {
    hr = kDeviceBusy;  // the one overlapped structure is still in use
  } else {
    context->Purpose = Purpose;
    if (context->StandardFormat.Owner == 0 && context->StandardFormat.Type == 0) hr = ChooseFormat(Pipeline, context);
  }
  if (SUCCEEDED(hr)) {
    WINBIO_CAPTURE_PARAMETERS parameters{};
    parameters.PayloadSize = sizeof parameters;
    parameters.Purpose = Purpose;
    parameters.Format = context->StandardFormat;
    parameters.VendorFormat = context->VendorFormat;
    parameters.Flags = WINBIO_DATA_FLAG_RAW;
    if (context->CaptureBuffer == nullptr) {
      ADAPTER_TRACE_ERROR(2, "SensorAdapterStartCapture: allocating the capture buffer");
      context->CaptureBuffer = static_cast<PUCHAR>(AdapterHeapAlloc(kCaptureBufferSize));
    } else {
      std::memset(context->CaptureBuffer, 0, kCaptureBufferSize);
    }
    if (context->CaptureBuffer == nullptr) {
      ADAPTER_TRACE_ERROR(3, "SensorAdapterStartCapture: no capture buffer");
      hr = E_OUTOFMEMORY;
    } else {
      // This capture's verdict replaces the last one's only once it is collected.
      context->CaptureDone = 0;
      context->CaptureStatus = kNoCaptureStatus;
      DWORD returned = 0;
      if (DeviceIoControl(Pipeline->SensorHandle, IOCTL_BIOMETRIC_CAPTURE_DATA, &parameters, sizeof parameters,
                          context->CaptureBuffer, kCaptureBufferSize, &returned, &context->Overlapped) ||
          GetLastError() == ERROR_IO_PENDING) {
        context->CapturePending = 1;
        *Overlapped = &context->Overlapped;
        hr = S_OK;
      } else {
        const DWORD error = GetLastError();
        ADAPTER_TRACE_ERROR(4, "SensorAdapterStartCapture: capture request failed, error %u", error);
        hr = AdapterHresultFromWin32(error);
      }
    }
  }
  SENSOR_RESULT(5, "SensorAdapterStartCapture", hr);
  return hr;
}

HRESULT SensorAdapterFinishCapture(PWINBIO_PIPELINE Pipeline, PWINBIO_REJECT_DETAIL RejectDetail) {
  ADAPTER_TRACE_INFO(6, "SensorAdapterFinishCapture: entry");
  HRESULT hr = S_OK;
  SensorContext* context = nullptr;
  if (Pipeline == nullptr || RejectDetail == nullptr) {
    hr = E_POINTER;
  } else if (*RejectDetail = 0, (context = Pipeline->SensorContext) == nullptr) {
    hr = WINBIO_E_INVALID_DEVICE_STATE;
  } else if (context->CapturePending == 0 || context->CaptureBuffer == nullptr) {
    hr = WINBIO_E_NO_CAPTURE_DATA;  // nothing was sent to collect
  } else {
    SetLastError(0);
    DWORD bytes = 0;
    const BOOL collected = GetOverlappedResult(Pipeline->SensorHandle, &context->Overlapped, &bytes, TRUE);
    context->CapturePending = 0;
    const std::span<const std::uint8_t, kCaptureBufferSize> reply = Reply(context);
    const HRESULT replyResult = static_cast<HRESULT>(ferrowyn::le::Load32(reply, offsetof(WINBIO_CAPTURE_DATA, WinBioHresult)));
    if (!collected) {
      const DWORD error = GetLastError();
      ADAPTER_TRACE_ERROR(7, "SensorAdapterFinishCapture: capture failed, error %u", error);
      hr = error == ERROR_DEVICE_NOT_AVAILABLE ? kCancelledWhileDisplayOff : AdapterHresultFromWin32(error);
    } else if (bytes < kCaptureBufferSize || FAILED(replyResult)) {
      // The driver refused the parameters (its short reply carries the reason) or answered
      // with the size it needs: nothing was captured.
      ADAPTER_TRACE_ERROR(8, "SensorAdapterFinishCapture: no capture reply (%u bytes, 0x%08X)", bytes,
                          static_cast<ULONG>(replyResult));
      hr = FAILED(replyResult) ? replyResult : WINBIO_E_NO_CAPTURE_DATA;
    } else {
      const capture_reply::Reading reading = capture_reply::Read(reply);
      context->CaptureDone = 1;
      context->CaptureStatus = reading.fits ? reading.status : kNoCaptureStatus;
      ADAPTER_TRACE_INFO(9, "SensorAdapterFinishCapture: capture status %u", context->CaptureStatus);
      if (context->CaptureStatus == 1) {
        *RejectDetail = WINBIO_FP_POOR_QUALITY;
        hr = WINBIO_E_BAD_CAPTURE;
      } else if (context->CaptureStatus == kNoCaptureStatus) {
        *RejectDetail = WINBIO_FP_POOR_QUALITY;
        hr = WINBIO_E_NO_CAPTURE_DATA;
      } else if (context->Purpose == WINBIO_PURPOSE_ENROLL && context->FirstEnrollCapture != 0) {
        UCHAR room = 0xFF;
        DWORD error = ERROR_SUCCESS;
        if (SendDeviceRequest(Pipeline, IOCTL_MOC_CHECK_SLOTS_FULL, nullptr, 0, &room, sizeof room, &error)) {
          ADAPTER_TRACE_INFO(10, "SensorAdapterFinishCapture: slots-full answer %u", room);
          context->FirstEnrollCapture = 0;
          if (room == 0) hr = WINBIO_E_DATABASE_FULL;
        } else {
          ADAPTER_TRACE_ERROR(11, "SensorAdapterFinishCapture: slots-full request failed, error %u", error);
          hr = AdapterHresultFromWin32(error);
        }
      }
    }
  }
  SENSOR_RESULT(12, "SensorAdapterFinishCapture", hr);
  return hr;
}

HRESULT SensorAdapterExportSensorData(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR* SampleBuffer, PSIZE_T SampleSize) {
  ADAPTER_TRACE_INFO(13, "SensorAdapterExportSensorData: entry");
  HRESULT hr = S_OK;
  SensorContext* context = nullptr;
  ULONG size = 0;
  if (Pipeline == nullptr || SampleBuffer == nullptr || SampleSize == nullptr) {
    hr = E_POINTER;
  } else if (*SampleBuffer = nullptr, *SampleSize = 0, (context = Pipeline->SensorContext) == nullptr) {
    hr = WINBIO_E_INVALID_DEVICE_STATE;
  } else if (context->CaptureBuffer == nullptr || !capture_reply::SampleSize(Reply(context), size)) {
    hr = WINBIO_E_NO_CAPTURE_DATA;
  } else {
    // One copy with room for the largest sample the reply can hold serves every export.
    if (context->ExportCopy == nullptr) {
      context->ExportCopy = static_cast<PUCHAR>(AdapterHeapAlloc(capture_reply::kLargestSample));
      context->ExportCopySize = context->ExportCopy != nullptr ? capture_reply::kLargestSample : 0;
    }
    if (context->ExportCopy == nullptr) {
      ADAPTER_TRACE_ERROR(14, "SensorAdapterExportSensorData: no export copy");
      hr = E_OUTOFMEMORY;
    } else {
      std::memcpy(context->ExportCopy, context->CaptureBuffer + capture_reply::kSampleOffset, size);
      *SampleBuffer = reinterpret_cast<PWINBIO_BIR>(context->ExportCopy);
      *SampleSize = size;
      ADAPTER_TRACE_INFO(15, "SensorAdapterExportSensorData: %u bytes", size);
    }
  }
  SENSOR_RESULT(16, "SensorAdapterExportSensorData", hr);
  return hr;
}

HRESULT SensorAdapterCancel(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_INFO(17, "SensorAdapterCancel: entry");
  SensorContext* context = nullptr;
  HRESULT hr = SensorContextOf(Pipeline, context);
  if (SUCCEEDED(hr) && !CancelIoEx(Pipeline->SensorHandle, nullptr)) {
    const DWORD error = GetLastError();
    if (error != ERROR_NOT_FOUND) {
      ADAPTER_TRACE_ERROR(18, "SensorAdapterCancel: cancel failed, error %u", error);
      hr = AdapterHresultFromWin32(error);
    }
  }
  SENSOR_RESULT(19, "SensorAdapterCancel", hr);
  return hr;
}

HRESULT SensorAdapterPushDataToEngine(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose,
                                      WINBIO_BIR_DATA_FLAGS Flags, PWINBIO_REJECT_DETAIL RejectDetail) {
  ADAPTER_TRACE_INFO(20, "SensorAdapterPushDataToEngine: entry, purpose %u, flags %u", Purpose, Flags);
  HRESULT hr = S_OK;
  SensorContext* context = nullptr;
  ULONG size = 0;
  if (Pipeline == nullptr || RejectDetail == nullptr) {
    hr = E_POINTER;
  } else if (Purpose == 0) {
    hr = E_INVALIDARG;
  } else if (*RejectDetail = 0, (context = Pipeline->SensorContext) == nullptr) {
    hr = WINBIO_E_INVALID_DEVICE_STATE;
  } else if (context->CaptureDone == 0 || context->CaptureBuffer == nullptr) {
    hr = WINBIO_E_NO_CAPTURE_DATA;
  } else if (context->CaptureStatus == 1 || context->CaptureStatus == kNoCaptureStatus ||
             !capture_reply::SampleSize(Reply(context), size)) {
    *RejectDetail = WINBIO_FP_POOR_QUALITY;
    hr = WINBIO_E_BAD_CAPTURE;
  } else {
    ADAPTER_TRACE_INFO(21, "SensorAdapterPushDataToEngine: sample of %u bytes", size);
    if (Pipeline->EngineInterface == nullptr) hr = E_POINTER;
    else if (Pipeline->EngineInterface->AcceptSampleData == nullptr) hr = E_NOTIMPL;
    else
      hr = Pipeline->EngineInterface->AcceptSampleData(
          Pipeline, reinterpret_cast<PWINBIO_BIR>(context->CaptureBuffer + capture_reply::kSampleOffset), size, Purpose,
          RejectDetail);
  }
  SENSOR_RESULT(22, "SensorAdapterPushDataToEngine", hr);
  return hr;
}
