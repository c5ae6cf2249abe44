// Inside the system-state stand-ins: what the families of SystemConfig.h share and do not
// show to callers: the delivery of system events on a thread of their own, the query
// answer tests chose, the reading of the kernel's SMBIOS tables and the clean-up hooks of
// ResetSystemConfig.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win32/SystemConfig.h"

namespace ferrowyn::win32::detail {

// Runs one delivery at a time on a new thread and waits for it: the system's own
// notifications arrive on a thread of the system, never the thread that caused them.
class CallbackDelivery {
 public:
  // False when no thread could be started (nothing ran). A delivery started from inside
  // a delivery runs at once on the delivering thread.
  bool Deliver(const std::function<void()>& deliver);
  // Returns once no delivery is in flight; at once on the delivering thread itself, which
  // would otherwise wait for its own end.
  void WaitIdle();
  bool OnDeliveryThread() const;

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  bool busy_ = false;
};

struct WtsAnswerConfig {
  WtsQueryAnswer answer = WtsQueryAnswer::Normal;
  DWORD level = 2;
};
WtsAnswerConfig WtsAnswer();

// The kernel's table in RawSMBIOSData form, or std::nullopt when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadKernelSmbiosTable(const std::filesystem::path& folder);

void DropPowerRegistrations();
void DropConsoleCtrlHandlers();

}  // namespace ferrowyn::win32::detail
