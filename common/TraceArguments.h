// Packing of software-trace message arguments, shared by the two deliverables' trace macros:
// each argument travels as its bytes, integers as 4 bytes (8 for 64-bit ones), bool as a
// 4-byte 0 or 1, pointers as 8 bytes, narrow and wide texts with their terminating zero (a
// null text as "NULL"), byte spans as they are.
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

namespace ferrowyn::trace {

// Registers a call site's format once, the first time the site runs.
class MessageFormatRegistration {
 public:
  MessageFormatRegistration(const GUID& fileGuid, USHORT number, UCHAR level, const char* format) {
    RegisterMessageFormat(fileGuid, number, level, format);
  }
};

// One argument of a message: its bytes. Scalars are widened into `scalar`, which the
// argument's pointer refers to once the argument sits in its final place.
struct MessageArgument {
  const void* data = nullptr;
  std::size_t size = 0;
  std::uint64_t scalar = 0;
  bool isScalar = false;
};

template <class T>
MessageArgument MakeMessageArgument(const T& value) {
  MessageArgument argument;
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
auto MessageArgumentPart(const std::array<MessageArgument, N>& arguments) {
  if constexpr (I % 2 == 0)
    return arguments[I / 2].data;
  else
    return arguments[I / 2].size;
}

template <std::size_t N, std::size_t... I>
void SendMessageArguments(TRACEHANDLE logger, ULONG flags, const GUID& fileGuid, USHORT number,
                          std::array<MessageArgument, N>& arguments, std::index_sequence<I...>) {
  for (auto& argument : arguments)
    if (argument.isScalar) argument.data = &argument.scalar;
  TraceMessage(logger, flags, &fileGuid, number, MessageArgumentPart<I>(arguments)...,
               static_cast<const void*>(nullptr));
}

// Sends one message; the result of TraceMessage is not looked at.
template <class... Args>
void SendMessage(TRACEHANDLE logger, ULONG flags, const GUID& fileGuid, USHORT number, const Args&... args) {
  std::array<MessageArgument, sizeof...(Args)> arguments{MakeMessageArgument(args)...};
  SendMessageArguments(logger, flags, fileGuid, number, arguments, std::make_index_sequence<2 * sizeof...(Args)>{});
}

}  // namespace ferrowyn::trace
