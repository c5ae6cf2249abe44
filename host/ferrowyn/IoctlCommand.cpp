// `ferrowyn ioctl`: one control request, its completion printed as key=value lines.
#include <cstdio>
#include <optional>

#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/ControlCodes.h"
#include "host/ferrowyn/DeviceSession.h"
#include "host/ferrowyn/Hex.h"
#include "host/ferrowyn/SensorTouch.h"

namespace ferrowyn::tool {

// Resolves the operand to a control code before bringing the driver up, then sends it with the
// input, output size and overlapped choice from the options and prints the completion. A bad code
// returns 2 and a failed open 1, while a request that completes with an error still returns 0.
int RunIoctl(const Options& options) {
  const auto code = ParseControlCode(options.operands.at(0));
  if (!code) {
    std::fprintf(stderr, "ferrowyn: %s is neither a control-code name nor a number\n", options.operands[0].c_str());
    return 2;
  }
  DeviceSession session;
  std::string error;
  if (!session.Open(options, error)) {
    std::fprintf(stderr, "ferrowyn: %s\n", error.c_str());
    return 1;
  }
  std::optional<SensorTouch> touch;
  // Must start before Send, which blocks until the request completes and may be waiting for this
  // very touch.
  if (options.touchDelayMs) touch.emplace(session.Bridge(), *options.touchDelayMs);
  const Completion completion = session.Send(*code, options.input, options.outputLength, options.overlapped);
  // Joins the touch thread, so a delay longer than the request holds back the output.
  touch.reset();
  std::printf("code=%s\n", FormatHex32(*code).c_str());
  if (options.overlapped) std::printf("pending=%d\n", completion.pending ? 1 : 0);
  std::printf("status=%s\n", FormatHex32(static_cast<std::uint32_t>(completion.status)).c_str());
  std::printf("error=%u\n", static_cast<unsigned>(completion.error));
  std::printf("information=%u\n", static_cast<unsigned>(completion.information));
  std::printf("output=%s\n", FormatHex(completion.output).c_str());
  return 0;
}

}  // namespace ferrowyn::tool
