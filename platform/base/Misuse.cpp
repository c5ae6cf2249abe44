// The one way the stand-ins stop on misuse.
#include "platform/base/Misuse.h"

#include <cstdio>
#include <cstdlib>

namespace ferrowyn {

void StopForMisuse(const char* family, const char* function, const char* format, std::va_list arguments) {
  std::fprintf(stderr, "%s: %s: ", family, function);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace ferrowyn
