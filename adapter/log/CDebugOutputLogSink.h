// The log sink that writes to the debugger output.
//
// Lines of level 2 and lower (errors and worse) pass; each carries the process and
// thread ids, the local time, the sink's tag and the source location:
//   [pid][tid][hh:mm:ss mmm][Tag][location@line] text
// Count and progress lines pass at any level and carry no line feed.
#pragma once

#include "adapter/log/CLogSink.h"

class CDebugOutputLogSink : public CLogSink {
 public:
  // tag is not copied: it must outlive the sink (a literal, as a rule).
  explicit CDebugOutputLogSink(LPCSTR tag) : MaxLevel(2), Tag(tag) {}

  void Write(INT level, LPCSTR location, INT line, LPCSTR text) override;
  void WriteCount(LPCSTR name, INT count) override;
  void WriteProgress(INT progress) override;

 private:
  static constexpr std::size_t kLineSize = 2048;

  INT MaxLevel;
  LPCSTR Tag;
};
