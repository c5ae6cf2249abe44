// The log sink that writes to a file of its own.
//
// The file is created new when the sink is built, never opened if it exists already (an
// existing file is left untouched and the sink then writes nothing), and it holds a first
// line, the lines of level MinLevel and above, and a last line written when the sink is
// destroyed:
//   >>>>>>Quorvat Log Start \n
//   [pid][tid][hh:mm:ss mmm][location@line] text\n
//   >>>>>>End \n\r
#pragma once

#include "adapter/log/CLogSink.h"

class CFileLogSink : public CLogSink {
 public:
  // With no name or enable 0 the sink has no file and writes nothing.
  CFileLogSink(LPCSTR fileName, BOOL enable, INT minLevel);
  ~CFileLogSink() override;

  void Write(INT level, LPCSTR location, INT line, LPCSTR text) override;

  bool HasFile() const { return File != INVALID_HANDLE_VALUE; }

 private:
  static constexpr std::size_t kLineSize = 1024;

  HANDLE File;
  INT MinLevel;
};
