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
ULONG TraceMessage(TRACEHANDLE logger, ULONG messageFlags, LPCGUID messageGuid, USHORT messageNumber, ...);
ULONG TraceMessageVa(TRACEHANDLE logger, ULONG messageFlags, LPCGUID messageGuid, USHORT messageNumber,
                     va_list arguments);

// In-flight recorder of a driver. Fault name "WppAutoLogStart".
void WppAutoLogStart(PVOID driverObject, PCUNICODE_STRING registryPath);
void WppAutoLogStop(PVOID driverObject);

namespace ferrowyn::trace {

// Format of one message, for readable output: printf-like with %u, %d, %x, %s (narrow
// text), %S (wide text), %p, %llu, %llx and %! for "the next argument as hex bytes".
void RegisterMessageFormat(const GUID& messageGuid, USHORT messageNumber, UCHAR level, const char* format);

struct Record {
  GUID controlGuid;   // provider the logger belongs to
  GUID messageGuid;
  USHORT number;
  ULONG flags;
  UCHAR level;        // from the registered format, 0 when unknown
  std::vector<std::vector<std::uint8_t>> arguments;
  std::string text;   // the formatted line (format applied when one is registered)
};

// Sessions: tests enable a provider with a level and flags, which runs its enable callback;
// the process-wide default session follows FERROWYN_TRACE. Returns false when no provider
// with that control GUID is registered.
bool EnableProvider(const GUID& controlGuid, UCHAR level, ULONG flags);
bool DisableProvider(const GUID& controlGuid);

// Captured records, oldest first, across all providers.
std::vector<Record> Captured();
void ClearCaptured();
// Whether the in-flight recorder of a driver object runs.
bool InFlightRecorderRunning(PVOID driverObject);

}  // namespace ferrowyn::trace
