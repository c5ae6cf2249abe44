// The registry of exchange gates by USB target. Entries hold weak references, so a gate
// lives exactly as long as the pipe sets that use it; an expired entry is replaced when
// the same handle value is used again.
#include "driver/transport/ExchangeGate.h"

#include <map>
#include <new>

namespace {

struct GateRegistry {
  std::mutex lock;
  std::map<WDFUSBDEVICE, std::weak_ptr<ExchangeGate>> gates;
};

GateRegistry& Registry() {
  static GateRegistry registry;
  return registry;
}

}  // namespace

std::shared_ptr<ExchangeGate> AcquireExchangeGate(WDFUSBDEVICE usbDevice) {
  GateRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  try {
    for (auto it = registry.gates.begin(); it != registry.gates.end();)
      it = it->second.expired() ? registry.gates.erase(it) : std::next(it);
    std::weak_ptr<ExchangeGate>& entry = registry.gates[usbDevice];
    std::shared_ptr<ExchangeGate> gate = entry.lock();
    if (!gate) {
      gate = std::make_shared<ExchangeGate>();
      entry = gate;
    }
    return gate;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
