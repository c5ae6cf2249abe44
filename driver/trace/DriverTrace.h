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

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/base/Utf16.h"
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

// Registers a call site's format once, the first time the site runs.
class MessageFormat {
 public:
  MessageFormat(const GUID& fileGuid, USHORT number, UCHAR level, const char* format) {
    ferrowyn::trace::RegisterMessageFormat(fileGuid, number, level, format);
  }
};

// One argument of a message: its bytes. Scalars are widened into `scalar`, which the
// argument's pointer refers to once the argument sits in its final place (see Send).
struct Argument {
  const void* data = nullptr;
  std::size_t size = 0;
  std::uint64_t scalar = 0;
  bool isScalar = false;
};

template <class T>
Argument MakeArgument(const T& value) {
  Argument argument;
  if constexpr (std::is_same_v<T, bool>) {
    argument.scalar = value ? 1 : 0;
    argument.size = 4;
    argument.isScalar = true;
  } else if constexpr (std::is_enum_v<T>) {
    argument.scalar = static_cast<std::uint32_t>(value);
    argument.size = 4;
    argument.isScalar = true;
  } else if constexpr (std::is_integral_v<T>) {
    argument.isScalar = true;
    if constexpr (sizeof(T) > 4) {
      argument.scalar = static_cast<std::uint64_t>(value);
      argument.size = 8;
    } else {
      // Signed values keep their bits as a 32-bit number, so %d prints them right.
      argument.scalar = static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
      argument.size = 4;
    }
  } else if constexpr (std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>) {
    const char* text = value ? value : "NULL";
    argument.data = text;
    argument.size = std::strlen(text) + 1;
  } else if constexpr (std::is_same_v<std::decay_t<T>, const WCHAR*> || std::is_same_v<std::decay_t<T>, WCHAR*>) {
    const WCHAR* text = value ? value : u"NULL";
    argument.data = text;
    argument.size = (ferrowyn::text::WideLength(text) + 1) * sizeof(WCHAR);
  } else if constexpr (std::is_pointer_v<T>) {
    argument.scalar = reinterpret_cast<std::uintptr_t>(value);
    argument.size = sizeof(void*);
    argument.isScalar = true;
  } else {
    static_assert(std::is_convertible_v<T, std::span<const std::uint8_t>>, "unsupported trace argument");
    const std::span<const std::uint8_t> bytes = value;
    argument.data = bytes.data();
    argument.size = bytes.size();
  }
  return argument;
}

template <std::size_t I, std::size_t N>
auto ArgumentPart(const std::array<Argument, N>& arguments) {
  if constexpr (I % 2 == 0)
    return arguments[I / 2].data;
  else
    return arguments[I / 2].size;
}

template <std::size_t N, std::size_t... I>
void SendArguments(const GUID& fileGuid, USHORT number, std::array<Argument, N>& arguments,
                   std::index_sequence<I...>) {
  for (auto& argument : arguments)
    if (argument.isScalar) argument.data = &argument.scalar;
  TraceMessage(Logger(), kMessageFlags, &fileGuid, number, ArgumentPart<I>(arguments)...,
               static_cast<const void*>(nullptr));
}

template <class... Args>
void Send(const GUID& fileGuid, USHORT number, const Args&... args) {
  std::array<Argument, sizeof...(Args)> arguments{MakeArgument(args)...};
  SendArguments(fileGuid, number, arguments, std::make_index_sequence<2 * sizeof...(Args)>{});
}

}  // namespace ferrowyn::driver::trace

#define DRV_TRACE(level, number, format, ...)                                                        \
  do {                                                                                               \
    static const ::ferrowyn::driver::trace::MessageFormat traceFormat_(kTraceFileGuid, (number),     \
                                                                       (level), (format));           \
    if (::ferrowyn::driver::trace::IsEnabled(level))                                                 \
      ::ferrowyn::driver::trace::Send(kTraceFileGuid, static_cast<USHORT>(number) __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

#define DRV_TRACE_ERROR(number, format, ...) DRV_TRACE(TRACE_LEVEL_ERROR, number, format __VA_OPT__(, ) __VA_ARGS__)
#define DRV_TRACE_INFO(number, format, ...) DRV_TRACE(TRACE_LEVEL_INFORMATION, number, format __VA_OPT__(, ) __VA_ARGS__)
