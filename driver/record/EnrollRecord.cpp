// The enrol-record codes: IOCTL_MOC_RECORD_BEGIN, _PIPE, _READ and _READ_FREE.
//
// Nothing in the system writes into the record: a read returns the zeros of its allocation
// behind the header. Outside input is read only as far as it goes: a begin without its four
// size bytes and a pipe request without its command byte are refused, and a reply is
// written only as far as the client's output buffer reaches (the completion's information
// is the output length either way, as the engine adapter expects).
#include "driver/record/EnrollRecord.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "driver/device/CBioDev.h"
#include "driver/dispatch/RequestBuffers.h"
#include "driver/trace/DriverTrace.h"
#include "platform/win32/NamedPipe.h"

namespace {
constexpr GUID kTraceFileGuid = {0xb8d35a56, 0x7bc3, 0x4db9, {0xae, 0x05, 0x01, 0x4a, 0x1f, 0x1d, 0x4a, 0x80}};

constexpr std::size_t kReplyHeaderSize = sizeof(ferrowyn::moc::EnrollRecordReply);
constexpr std::size_t kReadStatusByte = 2;      // the third record status byte
constexpr std::size_t kReadFreeStatusByte = 3;  // the fourth

// Closes the pipe if one is open; RecordLock held.
void ClosePipeLocked(CBioDev& device) {
  if (device.RecordPipe == INVALID_HANDLE_VALUE) return;
  DRV_TRACE_INFO(10, "closing the enrol-record pipe");
  DisconnectNamedPipe(device.RecordPipe);
  CloseHandle(device.RecordPipe);
  device.RecordPipe = INVALID_HANDLE_VALUE;
}

// The reply, as far as the output reaches. The record goes afterwards, unless it is kept
// while the pipe is open.
void ReadRecord(CBioDev& device, WDFREQUEST request, std::size_t statusByte, bool keepWhilePipeOpen) {
  const RequestBuffers buffers = TakeRequestBuffers(device, request);
  const std::lock_guard guard(device.RecordLock);
  DRV_TRACE_INFO(11, "read enrol record: output %u, record size %u", static_cast<ULONG>(buffers.output.size()),
                 device.RecordSize);
  std::array<UCHAR, kReplyHeaderSize> header{};
  header[offsetof(ferrowyn::moc::EnrollRecordReply, Status)] = device.RecordStatusBytes[statusByte];
  std::array<UCHAR, 5> statusBlock;
  {
    const std::lock_guard statusGuard(device.CaptureStatusLock);
    statusBlock = device.CaptureStatusBlock;
  }
  std::copy_n(statusBlock.begin() + 1, 4, header.begin() + offsetof(ferrowyn::moc::EnrollRecordReply, CaptureDetail));
  // Every reported byte is written: what the record does not fill reads as zero.
  std::fill(buffers.output.begin(), buffers.output.end(), UCHAR{0});
  const std::size_t headerBytes = std::min(header.size(), buffers.output.size());
  std::copy_n(header.begin(), headerBytes, buffers.output.begin());
  if (device.EnrollRecord) {
    const std::size_t room = buffers.output.size() - headerBytes;
    std::copy_n(device.EnrollRecord.get(), std::min<std::size_t>(device.RecordSize, room),
                buffers.output.begin() + static_cast<std::ptrdiff_t>(headerBytes));
    if (!keepWhilePipeOpen || device.RecordPipe == INVALID_HANDLE_VALUE) device.EnrollRecord.reset();
  }
  DRV_TRACE_INFO(12, "read enrol record: status byte %u", header[0]);
  WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, buffers.output.size());
}

}  // namespace

void CBioDev::BeginEnrollRecord(WDFREQUEST request) {
  const RequestBuffers buffers = TakeRequestBuffers(*this, request);
  if (buffers.input.size() < 4) {
    DRV_TRACE_ERROR(13, "BeginEnrollRecord: %u input bytes, 4 needed", static_cast<ULONG>(buffers.input.size()));
    WdfRequestComplete(request, STATUS_INVALID_PARAMETER);
    return;
  }
  const ULONG size = ferrowyn::le::Load32(buffers.input, 0);
  DRV_TRACE_INFO(14, "BeginEnrollRecord: record size %u", size);
  if (size > kMaxEnrollRecordSize) {
    DRV_TRACE_ERROR(15, "BeginEnrollRecord: a record of %u bytes is refused", size);
    WdfRequestComplete(request, STATUS_INSUFFICIENT_RESOURCES);
    return;
  }
  std::unique_ptr<UCHAR[]> record(new (std::nothrow) UCHAR[size == 0 ? 1 : size]());
  if (!record) {
    DRV_TRACE_ERROR(16, "BeginEnrollRecord: %u bytes cannot be allocated", size);
    WdfRequestComplete(request, STATUS_INSUFFICIENT_RESOURCES);
    return;
  }
  {
    const std::lock_guard guard(RecordLock);
    RecordSize = size;
    EnrollRecord = std::move(record);
  }
  WdfRequestComplete(request, STATUS_SUCCESS);
}

void CBioDev::ControlEnrollRecordPipe(WDFREQUEST request) {
  DRV_TRACE_INFO(17, "ControlEnrollRecordPipe");
  const RequestBuffers buffers = TakeRequestBuffers(*this, request);
  if (buffers.input.empty()) {
    DRV_TRACE_ERROR(18, "ControlEnrollRecordPipe: no command byte");
    WdfRequestComplete(request, STATUS_INVALID_PARAMETER);
    return;
  }
  const UCHAR command = buffers.input[0];
  NTSTATUS status = STATUS_SUCCESS;
  {
    const std::lock_guard guard(RecordLock);
    if (command == kRecordPipeCreate) {
      DRV_TRACE_INFO(19, "ControlEnrollRecordPipe: create");
      ClosePipeLocked(*this);  // the record stays
      RecordPipe = CreateNamedPipeW(kEnrollRecordPipeName, PIPE_ACCESS_DUPLEX,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                    kEnrollRecordPipeBufferSize, kEnrollRecordPipeBufferSize, 0, nullptr);
      if (RecordPipe == INVALID_HANDLE_VALUE) {
        DRV_TRACE_ERROR(20, "ControlEnrollRecordPipe: CreateNamedPipeW failed %u", GetLastError());
        status = STATUS_UNSUCCESSFUL;
      }
    } else if (command == kRecordPipeClose && RecordPipe != INVALID_HANDLE_VALUE) {
      ClosePipeLocked(*this);
      EnrollRecord.reset();
      RecordSize = 0;
    }
  }
  WdfRequestComplete(request, status);
}

void CBioDev::ReadEnrollRecord(WDFREQUEST request) {
  DRV_TRACE_INFO(21, "ReadEnrollRecord");
  ReadRecord(*this, request, kReadStatusByte, true);
}

void CBioDev::ReadAndFreeEnrollRecord(WDFREQUEST request) {
  DRV_TRACE_INFO(22, "ReadAndFreeEnrollRecord");
  ReadRecord(*this, request, kReadFreeStatusByte, false);
}

void ReleaseEnrollRecord(CBioDev& device) {
  const std::lock_guard guard(device.RecordLock);
  ClosePipeLocked(device);
  device.EnrollRecord.reset();
}
