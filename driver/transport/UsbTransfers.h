// The raw transfers every device exchange is made of: bulk reads and writes on a pipe
// set's bulk pipes, and vendor requests on the default control pipe of its USB target.
//
// Transfers are synchronous and take no lock (the exchange that calls them holds its
// locks). A bulk transfer goes through a framework memory object of exactly its length,
// made and deleted around the transfer, and times out after 30 s; a failed or timed-out
// bulk transfer resets its pipe before the status is returned. A control transfer times
// out after 5 s. None of them tests how many bytes moved: the bulk transfers report it.
#pragma once

#include <cstdint>
#include <span>

#include "driver/transport/CUsbPipes.h"

constexpr LONGLONG kBulkTransferTimeout = -300000000;    // 30 s, relative, 100-ns units
constexpr LONGLONG kControlTransferTimeout = -50000000;  // 5 s

// Reads up to destination.size() bytes from BulkInPipe; transferred = the bytes delivered
// into destination (0 on failure). STATUS_INVALID_DEVICE_REQUEST without a bulk IN pipe.
NTSTATUS BulkRead(CUsbPipes* pipes, std::span<std::uint8_t> destination, ULONG& transferred);

// Writes source to BulkOutPipe; transferred = the bytes the device took.
// STATUS_INVALID_DEVICE_REQUEST without a bulk OUT pipe.
NTSTATUS BulkWrite(CUsbPipes* pipes, std::span<const std::uint8_t> source, ULONG& transferred);

// One control transfer on the default pipe of UsbDevice. A null buffer or a buffer length
// of 0 means no data stage.
NTSTATUS VendorControlTransfer(CUsbPipes* pipes, UCHAR requestType, UCHAR request, USHORT value, USHORT index,
                               USHORT setupLength, PVOID buffer, ULONG bufferLength);
