// The sensor members the system does not support: each sends its entry message and answers
// E_NOTIMPL without testing anything.
#include "adapter/entry/AdapterTrace.h"
#include "adapter/sensor/SensorAdapter.h"

namespace {
constexpr GUID kTraceFileGuid = {0xc3b71e58, 0x0a96, 0x4c2d, {0xa4, 0x5f, 0x6e, 0x18, 0x93, 0xd7, 0x0b, 0x21}};
}  // namespace

HRESULT SensorAdapterGetIndicatorStatus(PWINBIO_PIPELINE, PWINBIO_INDICATOR_STATUS) {
  ADAPTER_TRACE_INFO(1, "SensorAdapterGetIndicatorStatus: entry");
  return E_NOTIMPL;
}

HRESULT SensorAdapterQueryCalibrationFormats(PWINBIO_PIPELINE, PWINBIO_UUID, SIZE_T, PSIZE_T) {
  ADAPTER_TRACE_INFO(2, "SensorAdapterQueryCalibrationFormats: entry");
  return E_NOTIMPL;
}

HRESULT SensorAdapterSetCalibrationFormat(PWINBIO_PIPELINE, PWINBIO_UUID) {
  ADAPTER_TRACE_INFO(3, "SensorAdapterSetCalibrationFormat: entry");
  return E_NOTIMPL;
}

HRESULT SensorAdapterAcceptCalibrationData(PWINBIO_PIPELINE, PUCHAR, SIZE_T) {
  ADAPTER_TRACE_INFO(4, "SensorAdapterAcceptCalibrationData: entry");
  return E_NOTIMPL;
}

HRESULT SensorAdapterAsyncImportRawBuffer(PWINBIO_PIPELINE, PUCHAR, SIZE_T, PUCHAR*, PSIZE_T) {
  ADAPTER_TRACE_INFO(5, "SensorAdapterAsyncImportRawBuffer: entry");
  return E_NOTIMPL;
}

HRESULT SensorAdapterAsyncImportSecureBuffer(PWINBIO_PIPELINE, GUID, PUCHAR, SIZE_T, PUCHAR*, PSIZE_T) {
  ADAPTER_TRACE_INFO(6, "SensorAdapterAsyncImportSecureBuffer: entry");
  return E_NOTIMPL;
}

HRESULT SensorAdapterQueryPrivateSensorType(PWINBIO_PIPELINE, PUCHAR, SIZE_T, PSIZE_T) {
  ADAPTER_TRACE_INFO(7, "SensorAdapterQueryPrivateSensorType: entry");
  return E_NOTIMPL;
}

HRESULT SensorAdapterStartCaptureEx(PWINBIO_PIPELINE, WINBIO_BIR_PURPOSE, const UCHAR*, SIZE_T, UCHAR, LPOVERLAPPED*) {
  ADAPTER_TRACE_INFO(8, "SensorAdapterStartCaptureEx: entry");
  return E_NOTIMPL;
}

HRESULT SensorAdapterStartNotifyWake(PWINBIO_PIPELINE, LPOVERLAPPED*) {
  ADAPTER_TRACE_INFO(9, "SensorAdapterStartNotifyWake: entry");
  return E_NOTIMPL;
}

HRESULT SensorAdapterFinishNotifyWake(PWINBIO_PIPELINE, PWINBIO_WAKE_REASON) {
  ADAPTER_TRACE_INFO(10, "SensorAdapterFinishNotifyWake: entry");
  return E_NOTIMPL;
}
