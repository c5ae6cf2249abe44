// SIGINT through a pipe to the capture control.
#include "host/ferrowyn/Interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace ferrowyn::tool {
namespace {

std::atomic<int> signalPipe{-1};
constexpr char kInterrupt = 'i';
constexpr char kStop = 's';

void OnSignal(int) {
  const int fd = signalPipe.load();
  if (fd >= 0) {
    const char byte = kInterrupt;
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
}

}  // namespace

Interruption::Interruption(service::CaptureControl& control) : control_(control) {
  if (pipe(pipe_) != 0) return;
  signalPipe = pipe_[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  reader_ = std::thread([this] {
    char byte = 0;
    while (read(pipe_[0], &byte, 1) == 1 && byte != kStop)
      if (byte == kInterrupt) control_.Interrupt();
  });
}

Interruption::~Interruption() {
  if (pipe_[1] < 0) return;
  signal(SIGINT, SIG_DFL);
  signalPipe = -1;
  const char byte = kStop;
  [[maybe_unused]] const ssize_t written = write(pipe_[1], &byte, 1);
  if (reader_.joinable()) reader_.join();
  close(pipe_[0]);
  close(pipe_[1]);
}

}  // namespace ferrowyn::tool
