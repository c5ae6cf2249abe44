// Ctrl-C during a capture: SIGINT interrupts the capture control, whose watch thread then
// cancels the capture under way, so the run ends cleanly (the driver completes the request
// as cancelled, the unit is torn down and the bridge's state saved). The signal handler only
// writes to a pipe; a thread of its own reads it and interrupts.
#pragma once

#include <thread>

#include "host/service/CaptureControl.h"

namespace ferrowyn::tool {

class Interruption {
 public:
  explicit Interruption(service::CaptureControl& control);
  ~Interruption();  // restores the signal's handling and ends the thread
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;

 private:
  service::CaptureControl& control_;
  int pipe_[2] = {-1, -1};
  std::thread reader_;
};

}  // namespace ferrowyn::tool
