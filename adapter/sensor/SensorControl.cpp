// The sensor adapter's other members: the status and reset requests, mode and indicator
// values, the two control members, the extended information, the secure connection, and
// the members the system does not support.
//
// The privileged control requests share the capture's overlapped structure and event, so
// they are refused while a capture is outstanding: two requests on one event would mix
// their completions.
#include <cstring>

#include "adapter/deviceio/DeviceRequest.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "adapter/relay/CMocSecureConnect.h"
#include "adapter/sensor/SensorAdapter.h"
#include "adapter/sensor/SensorContext.h"
#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "platform/io/DeviceIo.h"

namespace {

constexpr GUID kTraceFileGuid = {0x5a90e3c2, 0x17d4, 0x4f6e, {0x8b, 0x02, 0xc9, 0x35, 0x6a, 0x1e, 0x74, 0xbd}};

#define SENSOR_RESULT(number, member, hr) \
  ADAPTER_TRACE_INFO(number, member ": result 0x%08X", static_cast<ULONG>(hr))

constexpr HRESULT kDeviceBusy = FERROWYN_HR(0x80098006);  // WINBIO_E_DEVICE_BUSY
constexpr std::size_t kVersionInfoSize = 32;

bool ForwardedCode(ULONG code) { return code == IOCTL_MOC_RECORD_PIPE || code == IOCTL_MOC_GET_VERSION_INFO; }

// The pointer tests, clearing and trace the two control members share.
HRESULT PrepareControl(const char* member, PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                       SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize,
                       PULONG OperationStatus) {
  if (Pipeline == nullptr || SendBuffer == nullptr || ReceiveBuffer == nullptr || ReceiveDataSize == nullptr ||
      OperationStatus == nullptr)
    return E_POINTER;
  *OperationStatus = 0;
  *ReceiveDataSize = 0;
  if (ReceiveBufferSize >= 1) ReceiveBuffer[0] = 0;
  ADAPTER_TRACE_INFO(24, "%s: code 0x%08X, send %u, receive %u", member, ControlCode,
                     static_cast<ULONG>(SendBufferSize), static_cast<ULONG>(ReceiveBufferSize));
  return S_OK;
}

}  // namespace

HRESULT SensorAdapterQueryStatus(PWINBIO_PIPELINE Pipeline, PWINBIO_SENSOR_STATUS Status) {
  ADAPTER_TRACE_INFO(1, "SensorAdapterQueryStatus: entry");
  HRESULT hr = S_OK;
  if (Pipeline == nullptr || Status == nullptr) {
    hr = E_POINTER;
  } else if (*Status = 0, Pipeline->SensorContext == nullptr) {
    hr = WINBIO_E_INVALID_DEVICE_STATE;
  } else {
    // Zeroed first: a reply too short to hold SensorStatus reports 0 for it.
    WINBIO_DIAGNOSTICS diagnostics{};
    DWORD returned = 0;
    DWORD error = ERROR_SUCCESS;
    if (SendDeviceRequest(Pipeline, IOCTL_BIOMETRIC_GET_SENSOR_STATUS, nullptr, 0, &diagnostics, sizeof diagnostics,
                          &error, &returned) &&
        returned >= 4) {
      *Status = returned >= offsetof(WINBIO_DIAGNOSTICS, SensorStatus) + sizeof(ULONG) ? diagnostics.SensorStatus : 0;
    } else {
      ADAPTER_TRACE_ERROR(2, "SensorAdapterQueryStatus: request failed, error %u, %u bytes", error, returned);
      hr = AdapterHresultFromWin32(error);
    }
  }
  SENSOR_RESULT(3, "SensorAdapterQueryStatus", hr);
  return hr;
}

HRESULT SensorAdapterReset(PWINBIO_PIPELINE Pipeline) {
  ADAPTER_TRACE_INFO(4, "SensorAdapterReset: entry");
  SensorContext* context = nullptr;
  HRESULT hr = SensorContextOf(Pipeline, context);
  if (SUCCEEDED(hr)) {
    WINBIO_BLANK_PAYLOAD reply{};
    DWORD returned = 0;
    DWORD error = ERROR_SUCCESS;
    if (SendDeviceRequest(Pipeline, IOCTL_BIOMETRIC_RESET, nullptr, 0, &reply, sizeof reply, &error, &returned) &&
        returned >= sizeof reply) {
      hr = reply.WinBioHresult;
    } else {
      ADAPTER_TRACE_ERROR(5, "SensorAdapterReset: request failed, error %u, %u bytes", error, returned);
      hr = AdapterHresultFromWin32(error);
    }
  }
  SENSOR_RESULT(6, "SensorAdapterReset", hr);
  return hr;
}

HRESULT SensorAdapterSetMode(PWINBIO_PIPELINE Pipeline, WINBIO_SENSOR_MODE Mode) {
  ADAPTER_TRACE_INFO(7, "SensorAdapterSetMode: entry, mode %u", Mode);
  SensorContext* context = nullptr;
  HRESULT hr = SensorContextOf(Pipeline, context);
  if (SUCCEEDED(hr) && Mode > WINBIO_SENSOR_SLEEP_MODE) hr = WINBIO_E_INVALID_SENSOR_MODE;
  SENSOR_RESULT(8, "SensorAdapterSetMode", hr);
  return hr;
}

HRESULT SensorAdapterSetIndicatorStatus(PWINBIO_PIPELINE Pipeline, WINBIO_INDICATOR_STATUS IndicatorStatus) {
  ADAPTER_TRACE_INFO(9, "SensorAdapterSetIndicatorStatus: entry, status %u", IndicatorStatus);
  const HRESULT hr = Pipeline == nullptr || IndicatorStatus == 0 ? E_POINTER
                     : IndicatorStatus == WINBIO_INDICATOR_ON || IndicatorStatus == WINBIO_INDICATOR_OFF
                         ? S_OK
                         : E_INVALIDARG;
  SENSOR_RESULT(10, "SensorAdapterSetIndicatorStatus", hr);
  return hr;
}

HRESULT SensorAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                 SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                 PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
  ADAPTER_TRACE_INFO(11, "SensorAdapterControlUnit: entry");
  HRESULT hr = PrepareControl("SensorAdapterControlUnit", Pipeline, ControlCode, SendBuffer, SendBufferSize,
                              ReceiveBuffer, ReceiveBufferSize, ReceiveDataSize, OperationStatus);
  if (SUCCEEDED(hr) && !ForwardedCode(ControlCode)) hr = E_INVALIDARG;
  SENSOR_RESULT(13, "SensorAdapterControlUnit", hr);
  return hr;
}

HRESULT SensorAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                           SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                           PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
  ADAPTER_TRACE_INFO(14, "SensorAdapterControlUnitPrivileged: entry");
  HRESULT hr = PrepareControl("SensorAdapterControlUnitPrivileged", Pipeline, ControlCode, SendBuffer,
                              SendBufferSize, ReceiveBuffer, ReceiveBufferSize, ReceiveDataSize, OperationStatus);
  SensorContext* context = nullptr;
  if (SUCCEEDED(hr)) {
    if ((context = Pipeline->SensorContext) == nullptr) hr = WINBIO_E_INVALID_DEVICE_STATE;
    else if (ControlCode == IOCTL_MOC_RECORD_PIPE && SendBufferSize != 1) hr = E_INVALIDARG;
    else if (ControlCode == IOCTL_MOC_GET_VERSION_INFO && ReceiveBufferSize != kVersionInfoSize) hr = E_INVALIDARG;
    else if (!ForwardedCode(ControlCode)) hr = E_INVALIDARG;
    else if (context->CapturePending != 0) hr = kDeviceBusy;
  }
  if (SUCCEEDED(hr)) {
    const DWORD sendSize = ControlCode == IOCTL_MOC_RECORD_PIPE ? 1 : static_cast<DWORD>(std::min<SIZE_T>(SendBufferSize, 0xFFFFFFFF));
    const DWORD receiveSize = static_cast<DWORD>(std::min<SIZE_T>(ReceiveBufferSize, 0xFFFFFFFF));
    DWORD returned = 0;
    BOOL done = DeviceIoControl(Pipeline->SensorHandle, ControlCode, SendBuffer, sendSize, ReceiveBuffer, receiveSize,
                                &returned, &context->Overlapped);
    if (!done && GetLastError() == ERROR_IO_PENDING) {
      SetLastError(0);
      done = GetOverlappedResult(Pipeline->SensorHandle, &context->Overlapped, &returned, TRUE);
    }
    *ReceiveDataSize = returned;
    if (done) {
      *OperationStatus = 0;
    } else {
      const DWORD error = GetLastError();
      *OperationStatus = error;
      ADAPTER_TRACE_ERROR(16, "SensorAdapterControlUnitPrivileged: request failed, error %u", error);
      hr = AdapterHresultFromWin32(error);
    }
  }
  SENSOR_RESULT(17, "SensorAdapterControlUnitPrivileged", hr);
  return hr;
}

HRESULT SensorAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_SENSOR_INFO SensorInfo,
                                       SIZE_T SensorInfoSize) {
  ADAPTER_TRACE_INFO(18, "SensorAdapterQueryExtendedInfo: entry");
  HRESULT hr = S_OK;
  if (Pipeline == nullptr || SensorInfo == nullptr) {
    hr = E_POINTER;
  } else if (SensorInfoSize < 8) {
    hr = E_INVALIDARG;
  } else {
    // The first 8 bytes only: the caller's size may not cover the whole record.
    auto* bytes = reinterpret_cast<std::uint8_t*>(SensorInfo);
    ferrowyn::le::Store32({bytes, 8}, offsetof(WINBIO_EXTENDED_SENSOR_INFO, GenericSensorCapabilities), 0);
    ferrowyn::le::Store32({bytes, 8}, offsetof(WINBIO_EXTENDED_SENSOR_INFO, Factor), WINBIO_TYPE_FINGERPRINT);
  }
  SENSOR_RESULT(19, "SensorAdapterQueryExtendedInfo", hr);
  return hr;
}

HRESULT SensorAdapterConnectSecure(PWINBIO_PIPELINE Pipeline, const WINBIO_SECURE_CONNECTION_PARAMS* ConnectionParams,
                                   PWINBIO_SECURE_CONNECTION_DATA* ConnectionData) {
  ADAPTER_TRACE_INFO(20, "SensorAdapterConnectSecure: entry");
  HRESULT hr = S_OK;
  if (Pipeline == nullptr || ConnectionParams == nullptr || ConnectionData == nullptr) {
    hr = E_POINTER;
  } else if (*ConnectionData = nullptr, Pipeline->SensorContext == nullptr || Pipeline->SensorContext->SecureConnect == nullptr) {
    hr = WINBIO_E_INVALID_DEVICE_STATE;
  } else {
    ADAPTER_TRACE_INFO(21, "SensorAdapterConnectSecure: payload %u, flags %u, version %u",
                       ConnectionParams->PayloadSize, ConnectionParams->Flags, ConnectionParams->Version);
    hr = MocConnectSecure(Pipeline->SensorContext->SecureConnect, ConnectionParams, ConnectionData);
    if (FAILED(hr)) ADAPTER_TRACE_INFO(22, "SensorAdapterConnectSecure: relay failed 0x%08X", static_cast<ULONG>(hr));
  }
  SENSOR_RESULT(23, "SensorAdapterConnectSecure", hr);
  return hr;
}
