// What a classic trace provider keeps of the session that enabled it: the logger handle,
// level and flags its enable callback is handed, cleared again when the session lets go.
// Messages are tested against it from any thread while a session may change it, so the
// values are atomics; a message sent or skipped across a change is the only effect.
#pragma once

#include <atomic>

#include "platform/base/Status.h"
#include "platform/trace/Trace.h"

namespace ferrowyn::trace {

class TraceSession {
 public:
  // The provider's enable callback: WMI_ENABLE_EVENTS takes the session's values,
  // WMI_DISABLE_EVENTS clears them, any other request is refused and changes nothing.
  ULONG Control(WMIDPREQUESTCODE requestCode, PVOID buffer) {
    switch (requestCode) {
      case WMI_ENABLE_EVENTS: {
        const TRACEHANDLE logger = GetTraceLoggerHandle(buffer);
        level_.store(GetTraceEnableLevel(logger));
        flags_.store(GetTraceEnableFlags(logger));
        logger_.store(logger);
        return ERROR_SUCCESS;
      }
      case WMI_DISABLE_EVENTS:
        Clear();
        return ERROR_SUCCESS;
      default:
        return ERROR_INVALID_PARAMETER;
    }
  }
  void Clear() {
    logger_.store(0);
    level_.store(0);
    flags_.store(0);
  }
  // Enabled at `level` or above (and, when asked, with flag bit 0 set).
  bool Enabled(UCHAR level, bool needsFlagBit0) const {
    return logger_.load() != 0 && level_.load() >= level && (!needsFlagBit0 || (flags_.load() & 1u) != 0);
  }
  TRACEHANDLE Logger() const { return logger_.load(); }

 private:
  std::atomic<TRACEHANDLE> logger_{0};
  std::atomic<UCHAR> level_{0};
  std::atomic<ULONG> flags_{0};
};

}  // namespace ferrowyn::trace
