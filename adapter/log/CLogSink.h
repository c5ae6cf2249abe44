// The debug log's sink interface.
//
// The adapter library carries a small text log beside its trace provider: a dispatcher
// (CLogDispatcher) hands each line to a list of sinks, each of which decides by the line's
// level whether to write it and where (CDebugOutputLogSink, CFileLogSink). A sink is
// called only under the dispatcher's lock, so its calls never overlap; it must not call
// back into the dispatcher. The base writes nothing.
#pragma once

#include "platform/base/WinTypes.h"

class CLogSink {
 public:
  CLogSink() = default;
  CLogSink(const CLogSink&) = delete;
  CLogSink& operator=(const CLogSink&) = delete;
  virtual ~CLogSink() = default;

  virtual void Write(INT /*level*/, LPCSTR /*location*/, INT /*line*/, LPCSTR /*text*/) {}
  virtual void WriteCount(LPCSTR /*name*/, INT /*count*/) {}
  virtual void WriteProgress(INT /*progress*/) {}
};
