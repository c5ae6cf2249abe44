// The driver's tracing: its trace provider, the in-flight recorder, and the macros every
// source file writes its messages with.
//
// A message is a software-trace message: the message GUID of its source file, a fixed
// message number and the bytes of its arguments; the text stays out of the event. Each
// call site also registers its format with the trace stand-in once (the counterpart of a
// trace viewer's format file), so a sink can print a readable line. A message is sent only
// while a session has enabled the provider at its level or above.
//
// Each source file that traces defines, before its first message:
//     constexpr GUID kTraceFileGuid = {...};   // in an unnamed namespace
// and writes DRV_TRACE_INFO(number, "format", args...) or DRV_TRACE_ERROR(...). Numbers are
// unique within the file. Arguments: integers (sent as 4 bytes, 8 for 64-bit ones), bool,
// pointers (%p), narrow texts (%s), wide texts (%S), byte spans (%!, as hex bytes).
#pragma once

#include "common/TraceArguments.h"
#include "platform/trace/Trace.h"
#include "platform/wdf/Wdf.h"

namespace ferrowyn::driver::trace {

// The driver's trace provider.
inline constexpr GUID kControlGuid = {0x93777437, 0x115b, 0x4fa9, {0x92, 0xa0, 0xb5, 0xc5, 0x31, 0xfc, 0x89, 0xba}};
// The flags of every message: sequence, message GUID, time stamp and system information.
inline constexpr ULONG kMessageFlags =
    TRACE_MESSAGE_SEQUENCE | TRACE_MESSAGE_GUID | TRACE_MESSAGE_TIMESTAMP | TRACE_MESSAGE_SYSTEMINFO;
static_assert(kMessageFlags == 43);

// Registers the provider and starts the in-flight recorder of the driver object; a failed
// registration leaves the driver without tracing and is not an error.
void StartTracing(PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath);
// Unregisters the provider and stops the recorder that StartTracing started.
void StopTracing();

// True while a session has the provider enabled at `level` or above.
bool IsEnabled(UCHAR level);
TRACEHANDLE Logger();

}  // namespace ferrowyn::driver::trace

#define DRV_TRACE(level, number, format, ...)                                                        \
  do {                                                                                               \
    static const ::ferrowyn::trace::MessageFormatRegistration traceFormat_(kTraceFileGuid, (number),  \
                                                                          (level), (format));        \
    if (::ferrowyn::driver::trace::IsEnabled(level))                                                 \
      ::ferrowyn::trace::SendMessage(::ferrowyn::driver::trace::Logger(),                            \
                                     ::ferrowyn::driver::trace::kMessageFlags, kTraceFileGuid,       \
                                     static_cast<USHORT>(number) __VA_OPT__(, ) __VA_ARGS__);        \
  } while (0)

#define DRV_TRACE_ERROR(number, format, ...) DRV_TRACE(TRACE_LEVEL_ERROR, number, format __VA_OPT__(, ) __VA_ARGS__)
#define DRV_TRACE_INFO(number, format, ...) DRV_TRACE(TRACE_LEVEL_INFORMATION, number, format __VA_OPT__(, ) __VA_ARGS__)
