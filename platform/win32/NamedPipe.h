// Named pipes of the stand-in: CreateNamedPipeW and DisconnectNamedPipe.
//
// A pipe "\\.\Pipe\Name" (the prefix in any case) is a FIFO at <root>/Pipe/Name below the
// file root (PathMap.h), so a test or a client sees it exist while any instance of it is
// open. Every instance is a kernel object of the handle table; the FIFO is made by the first
// instance of a name and removed when the last one is closed with CloseHandle. The number
// of instances is bounded by the first instance's maximum (1 to 255, PIPE_UNLIMITED_INSTANCES
// meaning 255): one more fails with ERROR_PIPE_BUSY. Nothing is read or written through
// the stand-in: its pipes are created, disconnected and closed.
//
// Errors: a name without the pipe prefix or with nothing after it ERROR_INVALID_NAME; an
// open mode without a direction, a message read mode on a byte pipe, or an instance count
// of 0 ERROR_INVALID_PARAMETER; DisconnectNamedPipe of a handle that is no pipe
// ERROR_INVALID_HANDLE. Fault names "CreateNamedPipeW" and "DisconnectNamedPipe": the armed
// value is the Win32 error.
#pragma once

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"
#include "platform/win32/Win32.h"

constexpr DWORD PIPE_ACCESS_INBOUND = 0x00000001;
constexpr DWORD PIPE_ACCESS_OUTBOUND = 0x00000002;
constexpr DWORD PIPE_ACCESS_DUPLEX = 0x00000003;
constexpr DWORD PIPE_TYPE_BYTE = 0x00000000;
constexpr DWORD PIPE_TYPE_MESSAGE = 0x00000004;
constexpr DWORD PIPE_READMODE_BYTE = 0x00000000;
constexpr DWORD PIPE_READMODE_MESSAGE = 0x00000002;
constexpr DWORD PIPE_WAIT = 0x00000000;
constexpr DWORD PIPE_NOWAIT = 0x00000001;
constexpr DWORD PIPE_UNLIMITED_INSTANCES = 255;

HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                        DWORD inBufferSize, DWORD defaultTimeOut, LPSECURITY_ATTRIBUTES securityAttributes);
BOOL DisconnectNamedPipe(HANDLE namedPipe);

namespace ferrowyn::win32 {

// Open instances of a pipe name ("\\.\Pipe\Name"), for tests.
std::size_t NamedPipeInstances(LPCWSTR name);

}  // namespace ferrowyn::win32
