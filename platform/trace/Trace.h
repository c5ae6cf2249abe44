// Event tracing of the stand-in: the classic provider interface (RegisterTraceGuidsW with
// its enable callback, TraceMessage) and the driver's in-flight recorder.
//
// Messages carry a message GUID, a number and their argument bytes only, as software-trace
// messages do. A provider may register the format of each of its messages (the stand-in's
// counterpart of the format files that a trace viewer reads) so the sink can print
// readable lines. The sink is silent by default; FERROWYN_TRACE=<level> (1 to 5) prints
// lines on standard error, and tests capture every record in memory.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

using TRACEHANDLE = ULONG64;

constexpr ULONG WMI_ENABLE_EVENTS = 4;
constexpr ULONG WMI_DISABLE_EVENTS = 5;

constexpr UCHAR TRACE_LEVEL_NONE = 0;
constexpr UCHAR TRACE_LEVEL_CRITICAL = 1;
constexpr UCHAR TRACE_LEVEL_ERROR = 2;
constexpr UCHAR TRACE_LEVEL_WARNING = 3;
constexpr UCHAR TRACE_LEVEL_INFORMATION = 4;
constexpr UCHAR TRACE_LEVEL_VERBOSE = 5;

constexpr ULONG TRACE_MESSAGE_SEQUENCE = 1;
constexpr ULONG TRACE_MESSAGE_GUID = 2;
constexpr ULONG TRACE_MESSAGE_TIMESTAMP = 8;
constexpr ULONG TRACE_MESSAGE_SYSTEMINFO = 32;

using WMIDPREQUESTCODE = ULONG;
using WMIDPREQUEST = ULONG (*)(WMIDPREQUESTCODE requestCode, PVOID context, ULONG* bufferSize, PVOID buffer);

struct TRACE_GUID_REGISTRATION {
  LPCGUID Guid;
  HANDLE RegHandle;
};

ULONG RegisterTraceGuidsW(WMIDPREQUEST callback, PVOID context, LPCGUID controlGuid, ULONG guidCount,
                          TRACE_GUID_REGISTRATION* guidRegistrations, LPCWSTR mofImagePath,
                          LPCWSTR mofResourceName, TRACEHANDLE* registrationHandle);
ULONG UnregisterTraceGuids(TRACEHANDLE registrationHandle);

// Read from the buffer the enable callback receives.
TRACEHANDLE GetTraceLoggerHandle(PVOID buffer);
UCHAR GetTraceEnableLevel(TRACEHANDLE logger);
ULONG GetTraceEnableFlags(TRACEHANDLE logger);

// Variadic arguments: pairs (const void* data, size_t length), ended by a null pointer.
// The length travels as a size_t: pass sizeof(...) or cast, never a bare int. A message
// whose arguments exceed 64 KiB is refused with ERROR_INVALID_PARAMETER; a logger handle
// that no enabled provider holds gives ERROR_INVALID_HANDLE. Neither is recorded.
// The message number is 16 bits; it is passed as a ULONG here because va_start after a
// parameter that undergoes promotion is undefined in C++.
ULONG TraceMessage(TRACEHANDLE logger, ULONG messageFlags, LPCGUID messageGuid, ULONG messageNumber, ...);
ULONG TraceMessageVa(TRACEHANDLE logger, ULONG messageFlags, LPCGUID messageGuid, USHORT messageNumber,
                     va_list arguments);

// In-flight recorder of a driver. Fault name "WppAutoLogStart".
void WppAutoLogStart(PVOID driverObject, PCUNICODE_STRING registryPath);
void WppAutoLogStop(PVOID driverObject);

namespace ferrowyn::trace {

// Format of one message, for readable output: printf-like with %u, %d, %x, %X, %s (narrow
// text), %S (wide text), %p, %llu, %lld, %llx, %llX, %! for "the next argument as hex
// bytes" and %% for a percent sign; numbers take the flags 0 and - and a width. Each
// conversion takes the next argument; a number is read little-endian from its argument's
// 1, 2, 4 or 8 bytes, texts end at their terminating zero or the argument's end.
void RegisterMessageFormat(const GUID& messageGuid, USHORT messageNumber, UCHAR level, const char* format);
// Short name of a provider for the lines on standard error (the GUID is printed without).
void RegisterProviderName(const GUID& controlGuid, const char* name);

struct Record {
  GUID controlGuid;   // provider the logger belongs to
  GUID messageGuid;
  USHORT number;
  ULONG flags;
  UCHAR level;        // from the registered format, 0 when unknown
  std::vector<std::vector<std::uint8_t>> arguments;
  std::string text;   // the formatted line (format applied when one is registered, else
                      // each argument as hex digits, arguments separated by blanks)
  std::uint64_t timeMs = 0;  // stand-in clock
  DWORD threadId = 0;
};

// Sessions: tests enable a provider with a level and flags, which runs its enable callback;
// the process-wide default session follows FERROWYN_TRACE. Returns false when no provider
// with that control GUID is registered. A disable runs the callback with WMI_DISABLE_EVENTS
// when the provider was enabled; its logger handle is then no longer valid.
bool EnableProvider(const GUID& controlGuid, UCHAR level, ULONG flags);
bool DisableProvider(const GUID& controlGuid);
// The default session, as FERROWYN_TRACE sets it at start: a level of 1 to 5 enables every
// provider registered from then on (all flags) and prints lines on standard error for
// messages up to that level; 0 turns it off. Providers already registered keep their state.
void SetDefaultSessionLevel(UCHAR level);
UCHAR DefaultSessionLevel();

// Captured records, oldest first, across all providers; the last 10000 are kept.
std::vector<Record> Captured();
void ClearCaptured();
// Whether the in-flight recorder of a driver object runs.
bool InFlightRecorderRunning(PVOID driverObject);

}  // namespace ferrowyn::trace
