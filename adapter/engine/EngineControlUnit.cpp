// The engine's control-unit members: the four codes a client may send through the engine
// (enrol-record begin, read, read-and-free, firmware from a file). The plain member only
// accepts them; the privileged one forwards them to the driver on the context's overlapped
// structure and waits, and builds the enrol-record report from the driver's reply and the
// last identification.
#include <cstring>
#include <limits>
#include <span>

#include "adapter/engine/EngineAdapter.h"
#include "adapter/engine/EngineContext.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "common/LittleEndian.h"
#include "common/MocIoctl.h"

namespace {
constexpr GUID kTraceFileGuid = {0x17c3a85e, 0xd40b, 0x4e6a, {0x82, 0xf9, 0x5b, 0x06, 0xc7, 0x3d, 0xe1, 0x28}};

constexpr std::uint64_t kRecordReplyExtra = sizeof(ferrowyn::moc::EnrollRecordReply);  // 5
constexpr std::uint64_t kRecordReportExtra = 14;
constexpr SIZE_T kReportHeaderSize = 10;  // driver byte 0, last match code, match info
constexpr SIZE_T kReceivedSizeExtra = 9;
constexpr UCHAR kLastMatchOther = 12;

bool IsEngineControlCode(ULONG code) {
  return code == IOCTL_MOC_RECORD_BEGIN || code == IOCTL_MOC_RECORD_READ || code == IOCTL_MOC_RECORD_READ_FREE ||
         code == IOCTL_MOC_UPDATE_FIRMWARE_FILE;
}

bool FitsDword(SIZE_T size) { return size <= std::numeric_limits<DWORD>::max(); }

// The pointer tests, clearing and trace both members start with; S_OK to go on.
HRESULT BeginControlUnit(PWINBIO_PIPELINE pipeline, ULONG code, PUCHAR sendBuffer, SIZE_T sendSize,
                         PUCHAR receiveBuffer, SIZE_T receiveSize, PSIZE_T receivedSize, PULONG operationStatus) {
  if (pipeline == nullptr || sendBuffer == nullptr || receiveBuffer == nullptr || receivedSize == nullptr ||
      operationStatus == nullptr)
    return E_POINTER;
  *operationStatus = 0;
  // Byte 0 is cleared only where the caller has one.
  if (receiveSize >= 1) receiveBuffer[0] = 0;
  *receivedSize = 0;
  ADAPTER_TRACE_INFO(1, "control code 0x%08X, send %llu, receive %llu", code, static_cast<std::uint64_t>(sendSize),
                     static_cast<std::uint64_t>(receiveSize));
  if (pipeline->EngineContext == nullptr) return WINBIO_E_INVALID_DEVICE_STATE;
  return S_OK;
}

// One forwarded request on the context's overlapped structure, waited for. The Win32 error
// goes to the operation status and decides the result.
HRESULT Forward(PWINBIO_PIPELINE pipeline, EngineContext* context, ULONG code, PUCHAR input, DWORD inputSize,
                PUCHAR output, DWORD outputSize, DWORD* count, PULONG operationStatus) {
  BOOL done = DeviceIoControl(pipeline->SensorHandle, code, input, inputSize, output, outputSize, count,
                              &context->Overlapped);
  DWORD error = done ? ERROR_SUCCESS : GetLastError();
  if (!done && error == ERROR_IO_PENDING) {
    SetLastError(ERROR_SUCCESS);
    done = GetOverlappedResult(pipeline->SensorHandle, &context->Overlapped, count, TRUE);
    error = done ? ERROR_SUCCESS : GetLastError();
  }
  *operationStatus = done ? ERROR_SUCCESS : error;
  if (done) return S_OK;
  ADAPTER_TRACE_ERROR(2, "control code 0x%08X failed, error %u", code, error);
  return AdapterHresultFromWin32(error);
}

UCHAR LastMatchCode(const EngineContext& context) {
  if (context.LastMatchResult == S_OK || context.LastMatchResult == WINBIO_E_BAD_CAPTURE)
    return static_cast<UCHAR>(context.LastRejectDetail);
  if (context.LastMatchResult == WINBIO_E_UNKNOWN_ID) return kMatchStatusNoMatch;
  return kLastMatchOther;
}

// Record read: the driver's reply into a buffer of our own, then the report in the caller's.
HRESULT ReadRecord(PWINBIO_PIPELINE pipeline, EngineContext* context, ULONG code, PUCHAR sendBuffer, DWORD sendSize,
                   PUCHAR receiveBuffer, SIZE_T receiveSize, PSIZE_T receivedSize, PULONG operationStatus) {
  const std::uint64_t replySize = context->RecordSize + kRecordReplyExtra;
  const std::uint64_t reportSize = context->RecordSize + kRecordReportExtra;
  // The report must fit the caller's buffer; checked before anything is sent or written.
  if (receiveSize < reportSize || !FitsDword(replySize)) return E_INVALIDARG;
  auto* reply = static_cast<PUCHAR>(AdapterHeapAlloc(replySize));
  if (reply == nullptr) {
    ADAPTER_TRACE_ERROR(3, "no memory for a record reply of %llu bytes", replySize);
    return E_OUTOFMEMORY;
  }
  DWORD count = 0;
  const HRESULT result = Forward(pipeline, context, code, sendBuffer, sendSize, reply, static_cast<DWORD>(replySize),
                                 &count, operationStatus);
  receiveBuffer[0] = reply[0];
  receiveBuffer[1] = LastMatchCode(*context);
  std::memcpy(receiveBuffer + 2, context->MatchInfo, sizeof(context->MatchInfo));
  std::memcpy(receiveBuffer + kReportHeaderSize, reply + 1, replySize - 1);
  *receivedSize = static_cast<SIZE_T>(count) + kReceivedSizeExtra;
  AdapterHeapFree(reply);
  return result;
}
}  // namespace

HRESULT EngineAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                 SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                 PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
  ADAPTER_TRACE_ENTRY(4, "EngineAdapterControlUnit");
  const HRESULT begun = BeginControlUnit(Pipeline, ControlCode, SendBuffer, SendBufferSize, ReceiveBuffer,
                                         ReceiveBufferSize, ReceiveDataSize, OperationStatus);
  if (FAILED(begun)) ADAPTER_RETURN(5, "EngineAdapterControlUnit", begun);
  ADAPTER_RETURN(5, "EngineAdapterControlUnit", IsEngineControlCode(ControlCode) ? S_OK : E_INVALIDARG);
}

HRESULT EngineAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                           SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                           PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
  ADAPTER_TRACE_ENTRY(6, "EngineAdapterControlUnitPrivileged");
  const HRESULT begun = BeginControlUnit(Pipeline, ControlCode, SendBuffer, SendBufferSize, ReceiveBuffer,
                                         ReceiveBufferSize, ReceiveDataSize, OperationStatus);
  if (FAILED(begun)) ADAPTER_RETURN(7, "EngineAdapterControlUnitPrivileged", begun);
  if (!IsEngineControlCode(ControlCode) || !FitsDword(SendBufferSize) || !FitsDword(ReceiveBufferSize))
    ADAPTER_RETURN(7, "EngineAdapterControlUnitPrivileged", E_INVALIDARG);
  EngineContext* context = Pipeline->EngineContext;
  const auto sendSize = static_cast<DWORD>(SendBufferSize);
  const auto receiveSize = static_cast<DWORD>(ReceiveBufferSize);

  if (ControlCode == IOCTL_MOC_RECORD_READ || ControlCode == IOCTL_MOC_RECORD_READ_FREE)
    ADAPTER_RETURN(7, "EngineAdapterControlUnitPrivileged",
                   ReadRecord(Pipeline, context, ControlCode, SendBuffer, sendSize, ReceiveBuffer, ReceiveBufferSize,
                              ReceiveDataSize, OperationStatus));

  if (ControlCode == IOCTL_MOC_RECORD_BEGIN) {
    // The record size is the first four send bytes; a shorter send buffer has none.
    if (sendSize < sizeof(ULONG)) ADAPTER_RETURN(7, "EngineAdapterControlUnitPrivileged", E_INVALIDARG);
    context->RecordSize = ferrowyn::le::Load32(std::span<const std::uint8_t>(SendBuffer, sendSize), 0);
  }
  DWORD count = 0;
  const HRESULT result = Forward(Pipeline, context, ControlCode, SendBuffer, sendSize, ReceiveBuffer, receiveSize,
                                 &count, OperationStatus);
  *ReceiveDataSize = count;
  ADAPTER_RETURN(7, "EngineAdapterControlUnitPrivileged", result);
}
