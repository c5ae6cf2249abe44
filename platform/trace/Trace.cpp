// Trace providers and sessions: registration, the enable callback and what it reads.
//
// A provider is enabled by the default session (FERROWYN_TRACE, at registration) or by a
// test (EnableProvider). Enabling gives it a logger handle and calls its callback with
// WMI_ENABLE_EVENTS and a buffer naming that logger; the callback reads level and flags
// back through GetTraceEnableLevel and GetTraceEnableFlags. Callbacks run outside the
// state lock, because they call back into these functions.
#include <cstdlib>
#include <vector>

#include "platform/base/Faults.h"
#include "platform/base/Status.h"
#include "platform/trace/TraceState.h"
#include "platform/win32/Win32.h"

namespace ferrowyn::trace {
namespace {

// Registers trace providers and turns them on and off, telling each one through its callback. A
// change is made in two steps: under lock the provider and logger tables are updated and the
// callback's arguments copied into a PendingCall, then Run delivers it with lock released.
// callbackLock is taken before lock and held over both steps, so callbacks arrive in the order of
// the changes. A logger handle leads back to its provider through the registration handle, which
// is how the level and flags queries find their answer.
UCHAR LevelFromEnvironment() {
  const char* text = std::getenv("FERROWYN_TRACE");
  // Accepts exactly one digit from 1 to 5: "3" gives 3, while "0", "6" and "10" give 0, which
  // means no default session. An empty string fails the first comparison, so text[1] is not read
  // past its end.
  if (!text || text[0] < '1' || text[0] > '5' || text[1] != 0) return 0;
  return static_cast<UCHAR>(text[0] - '0');
}

// A copy of all the callback needs, so that no Provider is touched after lock is released.
struct PendingCall {
  WMIDPREQUEST callback;
  PVOID context;
  EnableBuffer buffer;
};

// Caller holds `lock`.
PendingCall Enable(TraceState& state, TRACEHANDLE registration, Provider& provider, UCHAR level, ULONG flags) {
  // A provider that is already enabled keeps its logger handle and only gets the new level and
  // flags, so handles its callback saved earlier stay good.
  if (provider.logger == 0) {
    provider.logger = state.nextLogger++;
    state.loggers[provider.logger] = registration;
  }
  provider.level = level;
  provider.flags = flags;
  return {provider.callback, provider.context, {sizeof(EnableBuffer), kEnableBufferMagic, provider.logger}};
}

void Run(ULONG requestCode, PendingCall& call) {
  // The callback gets a pointer to this copy, so writing to it leaves the size in the buffer
  // unchanged.
  ULONG size = call.buffer.size;
  call.callback(requestCode, call.context, &size, &call.buffer);
}

// The level or flags the provider enabled on `logger` got; 0 and ERROR_INVALID_HANDLE when
// the logger is none of theirs.
template <typename Field>
Field EnabledProviderField(TRACEHANDLE logger, Field Provider::*field) {
  TraceState& state = State();
  std::lock_guard guard(state.lock);
  // The pointer leads into the providers table and is valid only while lock is held.
  const Provider* provider = state.ProviderOfLogger(logger);
  if (!provider) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return provider->*field;
}

}  // namespace

TraceState& State() {
  // The environment is read once, at first use; after that only SetDefaultSessionLevel changes the
  // level. The object is not freed, so it can still be used during exit.
  static TraceState* state = [] {
    auto* created = new TraceState;
    created->defaultLevel = LevelFromEnvironment();
    return created;
  }();
  return *state;
}

// Goes from logger to registration to provider. The caller must hold lock, and must keep it while
// using the result.
Provider* TraceState::ProviderOfLogger(TRACEHANDLE logger) {
  auto it = loggers.find(logger);
  if (it == loggers.end()) return nullptr;
  auto provider = providers.find(it->second);
  return provider == providers.end() ? nullptr : &provider->second;
}

// Several registrations may share a control GUID; each gets its own logger and its own callback.
// The request is not remembered, so with no match it returns false and a provider registered later
// is unaffected.
bool EnableProvider(const GUID& controlGuid, UCHAR level, ULONG flags) {
  TraceState& state = State();
  std::lock_guard callbacks(state.callbackLock);
  std::vector<PendingCall> calls;
  bool found = false;
  {
    std::lock_guard guard(state.lock);
    for (auto& [registration, provider] : state.providers) {
      if (!(provider.controlGuid == controlGuid)) continue;
      found = true;
      calls.push_back(Enable(state, registration, provider, level, flags));
    }
  }
  for (auto& call : calls) Run(WMI_ENABLE_EVENTS, call);
  return found;
}

bool DisableProvider(const GUID& controlGuid) {
  TraceState& state = State();
  std::lock_guard callbacks(state.callbackLock);
  std::vector<PendingCall> calls;
  bool found = false;
  {
    std::lock_guard guard(state.lock);
    for (auto& [registration, provider] : state.providers) {
      if (!(provider.controlGuid == controlGuid)) continue;
      found = true;
      // A registered provider that is not enabled still counts as found, but gets no disable
      // callback.
      if (provider.logger == 0) continue;
      // Copied before the logger is cleared below, because the callback must still be told which
      // logger is ending.
      const EnableBuffer buffer{sizeof(EnableBuffer), kEnableBufferMagic, provider.logger};
      calls.push_back({provider.callback, provider.context, buffer});
      // The mapping is gone before the callback runs, so asking for the level of this logger from
      // inside it gives 0 with ERROR_INVALID_HANDLE.
      state.loggers.erase(provider.logger);
      provider.logger = 0;
      provider.level = 0;
      provider.flags = 0;
    }
  }
  for (auto& call : calls) Run(WMI_DISABLE_EVENTS, call);
  return found;
}

void SetDefaultSessionLevel(UCHAR level) {
  TraceState& state = State();
  std::lock_guard guard(state.lock);
  // Levels above the highest are lowered to it, so 9 becomes 5. Providers already registered keep
  // their level; the default is applied only at registration.
  state.defaultLevel = level <= TRACE_LEVEL_VERBOSE ? level : TRACE_LEVEL_VERBOSE;
}

UCHAR DefaultSessionLevel() {
  TraceState& state = State();
  std::lock_guard guard(state.lock);
  return state.defaultLevel;
}

void RegisterProviderName(const GUID& controlGuid, const char* name) {
  TraceState& state = State();
  std::lock_guard guard(state.lock);
  // A null name removes the entry; a second name for the same GUID replaces the first.
  if (name) state.providerNames[controlGuid] = name;
  else state.providerNames.erase(controlGuid);
}

}  // namespace ferrowyn::trace

using namespace ferrowyn::trace;

ULONG RegisterTraceGuidsW(WMIDPREQUEST callback, PVOID context, LPCGUID controlGuid, ULONG guidCount,
                          TRACE_GUID_REGISTRATION* guidRegistrations, LPCWSTR mofImagePath,
                          LPCWSTR mofResourceName, TRACEHANDLE* registrationHandle) {
  UNREFERENCED_PARAMETER(mofImagePath);
  UNREFERENCED_PARAMETER(mofResourceName);
  // Cleared before anything can fail, so each error return leaves the caller with a zero handle.
  if (registrationHandle) *registrationHandle = 0;
  if (auto fault = ferrowyn::faults::Fail("RegisterTraceGuidsW")) return static_cast<ULONG>(*fault);
  if (!callback || !controlGuid || !registrationHandle || (guidCount > 0 && !guidRegistrations))
    return ERROR_INVALID_PARAMETER;

  TraceState& state = State();
  std::lock_guard callbacks(state.callbackLock);
  PendingCall call{};
  bool enable = false;
  TRACEHANDLE registration = 0;
  {
    std::lock_guard guard(state.lock);
    registration = state.nextRegistration++;
    Provider& provider = state.providers[registration] = Provider{*controlGuid, callback, context};
    if (state.defaultLevel > 0) {
      // The default session turns on all 32 flag bits, leaving the level as the only filter.
      call = Enable(state, registration, provider, state.defaultLevel, 0xFFFFFFFF);
      enable = true;
    }
  }
  *registrationHandle = registration;
  for (ULONG i = 0; i < guidCount; ++i) guidRegistrations[i].RegHandle = reinterpret_cast<HANDLE>(registration);
  // Runs after the handles are written, so the callback can already use them, and before the
  // return, so a provider in the default session is enabled once registration succeeds.
  if (enable) Run(WMI_ENABLE_EVENTS, call);
  return ERROR_SUCCESS;
}

ULONG UnregisterTraceGuids(TRACEHANDLE registrationHandle) {
  TraceState& state = State();
  // Waits for a callback running on another thread, so the caller's callback context is no longer
  // in use from there once this returns.
  std::lock_guard callbacks(state.callbackLock);
  std::lock_guard guard(state.lock);
  auto it = state.providers.find(registrationHandle);
  if (it == state.providers.end()) return ERROR_INVALID_PARAMETER;
  // Without this the logger would still map to a registration that no longer exists. No disable
  // callback is sent.
  if (it->second.logger != 0) state.loggers.erase(it->second.logger);
  state.providers.erase(it);
  return ERROR_SUCCESS;
}

TRACEHANDLE GetTraceLoggerHandle(PVOID buffer) {
  // The buffer must be null or large enough for an EnableBuffer, since the magic is read from it
  // before anything is known about its content.
  const auto* enable = static_cast<const EnableBuffer*>(buffer);
  if (!enable || enable->magic != kEnableBufferMagic) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return enable->logger;
}

UCHAR GetTraceEnableLevel(TRACEHANDLE logger) { return EnabledProviderField(logger, &Provider::level); }

ULONG GetTraceEnableFlags(TRACEHANDLE logger) { return EnabledProviderField(logger, &Provider::flags); }
