// The adapter library's tracing: one trace provider for the library, registered when the
// library is loaded, and the macros every source file writes its messages with.
//
// A message is a software-trace message: the message GUID of its source file, a fixed
// message number and its arguments (u32 values, texts, byte spans); the wording lives only
// in the format each call site registers with the trace stand-in. A message goes out only
// while the provider is enabled with flag bit 0 at the message's level or above; tracing
// never changes a member's result.
//
// Each source file that traces defines, before its first message:
//     constexpr GUID kTraceFileGuid = {...};   // in an unnamed namespace
// and writes ADAPTER_TRACE_INFO(number, "format", args...) or ADAPTER_TRACE_ERROR(...), with
// numbers unique within the file.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/trace/Trace.h"
#include "common/TraceArguments.h"

namespace ferrowyn::adapter::trace {

// The library's trace provider.
inline constexpr GUID kControlGuid = {0x6a1c93e4, 0x2f0b, 0x4d57, {0x9e, 0x31, 0x4b, 0x7d, 0xc2, 0x08, 0x5a, 0x6f}};
inline constexpr ULONG kMessageFlags =
    TRACE_MESSAGE_SEQUENCE | TRACE_MESSAGE_GUID | TRACE_MESSAGE_TIMESTAMP | TRACE_MESSAGE_SYSTEMINFO;
static_assert(kMessageFlags == 43);

// Registration at library attach and its release at detach; a failed registration leaves
// the library without tracing.
void RegisterProvider();
void UnregisterProvider();
// The enable callback given to RegisterTraceGuidsW.
ULONG ProviderControlCallback(WMIDPREQUESTCODE requestCode, PVOID context, ULONG* bufferSize, PVOID buffer);

// True while a session has the provider enabled with flag bit 0 at `level` or above.
bool IsEnabled(UCHAR level);
TRACEHANDLE Logger();

}  // namespace ferrowyn::adapter::trace

// Traces count bytes as lines of 16 "%02X " groups; nothing for a count of 0 or less.
void TraceHexDump(const BYTE* bytes, LONG count);

#define ADAPTER_TRACE(level, number, format, ...)                                                       \
  do {                                                                                                  \
    static const ::ferrowyn::trace::MessageFormatRegistration traceFormat_(kTraceFileGuid, (number),    \
                                                                          (level), (format));           \
    if (::ferrowyn::adapter::trace::IsEnabled(level))                                                   \
      ::ferrowyn::trace::SendMessage(::ferrowyn::adapter::trace::Logger(),                              \
                                     ::ferrowyn::adapter::trace::kMessageFlags, kTraceFileGuid,         \
                                     static_cast<USHORT>(number) __VA_OPT__(, ) __VA_ARGS__);           \
  } while (0)

#define ADAPTER_TRACE_ERROR(number, format, ...) \
  ADAPTER_TRACE(TRACE_LEVEL_ERROR, number, format __VA_OPT__(, ) __VA_ARGS__)
#define ADAPTER_TRACE_INFO(number, format, ...) \
  ADAPTER_TRACE(TRACE_LEVEL_INFORMATION, number, format __VA_OPT__(, ) __VA_ARGS__)

// The entry and result messages of a member (information level). A member's two numbers
// are its own within its file.
#define ADAPTER_TRACE_ENTRY(number, member) ADAPTER_TRACE_INFO(number, member ": entry")
#define ADAPTER_RETURN(number, member, result)                                              \
  do {                                                                                      \
    const HRESULT memberResult_ = (result);                                                 \
    ADAPTER_TRACE_INFO(number, member ": result 0x%08X", static_cast<ULONG>(memberResult_)); \
    return memberResult_;                                                                   \
  } while (0)
// What every Attach sends right after its entry message: the build date and time of its file.
#define ADAPTER_TRACE_BUILD_TIME(number, member) ADAPTER_TRACE_INFO(number, member ": built %s %s", __DATE__, __TIME__)
