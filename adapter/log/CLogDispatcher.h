// The process-wide debug log: one dispatcher that hands every line to its sinks.
//
// Log formats the caller's text once, in the caller's thread, then takes the lock and
// calls Write of every sink in the order they were added, so one line can reach the
// debugger output and a file under different level filters. Count and Progress do the
// same with their own sink calls. The lock is not recursive: a sink must not log.
//
// Instance builds the dispatcher on first use (safely against concurrent first calls)
// and its teardown runs when the library is unloaded, at the latest at process exit: it
// destroys the sinks, so a file sink writes its last line and closes its file. No part of
// the library logs through it today; it is there for diagnostics.
#pragma once

#include <list>
#include <memory>
#include <mutex>

#include "adapter/log/CLogSink.h"

// The dispatcher's state: its sinks, which it owns, and its lock.
class CLogDispatcherBase {
 public:
  CLogDispatcherBase() = default;
  CLogDispatcherBase(const CLogDispatcherBase&) = delete;
  CLogDispatcherBase& operator=(const CLogDispatcherBase&) = delete;
  virtual ~CLogDispatcherBase();

 protected:
  std::list<std::unique_ptr<CLogSink>> Sinks;
  std::mutex Lock;
};

class CLogDispatcher : public CLogDispatcherBase {
 public:
  // The one dispatcher of the process.
  static CLogDispatcher& Instance();

  CLogDispatcher() = default;
  ~CLogDispatcher() override = default;

  // Appends a sink at the end of the list; the dispatcher owns it from then on.
  void AddSink(std::unique_ptr<CLogSink> sink);
  std::size_t SinkCount();

  // Lock failures raise std::system_error, as std::mutex does.
  void Log(INT level, LPCSTR location, INT line, LPCSTR format, ...) __attribute__((format(printf, 5, 6)));
  void Count(LPCSTR name, INT count);
  void Progress(INT progress);

 private:
  static constexpr std::size_t kLineSize = 2048;
};
