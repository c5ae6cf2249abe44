// Inside the trace stand-in: the one state that providers, sessions, the message sink and
// the in-flight recorder share, behind one lock.
//
// Registration handles and logger handles are counted in two ranges of their own, so a
// registration handle passed where a logger is expected is an unknown logger.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/trace/Trace.h"

namespace ferrowyn::trace {

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

struct Provider {
  GUID controlGuid;
  WMIDPREQUEST callback;
  PVOID context;
  TRACEHANDLE logger = 0;  // 0 while not enabled
  UCHAR level = 0;
  ULONG flags = 0;
};

struct MessageKey {
  GUID guid;
  USHORT number;
  bool operator<(const MessageKey& other) const {
    const int order = std::memcmp(&guid, &other.guid, sizeof(GUID));
    return order != 0 ? order < 0 : number < other.number;
  }
};

struct MessageFormat {
  UCHAR level;
  std::string format;
};

struct TraceState {
  // Held while an enable callback runs and by unregistration, so a provider's callback
  // never runs after UnregisterTraceGuids has returned. Taken before `lock`.
  std::mutex callbackLock;
  std::mutex lock;
  TRACEHANDLE nextRegistration = 0x5245'4700'0000'0001;  // "REG"
  TRACEHANDLE nextLogger = 0x4C4F'4700'0000'0001;        // "LOG"
  std::map<TRACEHANDLE, Provider> providers;             // by registration handle
  std::map<TRACEHANDLE, TRACEHANDLE> loggers;            // logger -> registration
  std::map<GUID, std::string, GuidLess> providerNames;
  std::map<MessageKey, MessageFormat> formats;
  std::deque<Record> captured;
  UCHAR defaultLevel = 0;
  std::set<PVOID> recorders;  // driver objects whose in-flight recorder runs

  // The provider a logger belongs to, or null. Caller holds `lock`.
  Provider* ProviderOfLogger(TRACEHANDLE logger);
};

TraceState& State();

// What the enable callback's buffer carries; GetTraceLoggerHandle reads it.
struct EnableBuffer {
  ULONG size;
  ULONG magic;
  TRACEHANDLE logger;
};
constexpr ULONG kEnableBufferMagic = 0x46455442;  // "FETB"

constexpr std::size_t kCapturedRecords = 10000;
constexpr std::size_t kMaxArgumentBytes = 64 * 1024;

}  // namespace ferrowyn::trace
