// The library's entry point: loading registers the trace provider and nothing else;
// unloading unregisters it. No context, thread or handle exists until an Attach.
#include "adapter/entry/AdapterTrace.h"
#include "adapter/entry/Exports.h"

namespace {
constexpr GUID kTraceFileGuid = {0x91b3e0c6, 0x7a24, 0x4e5d, {0x83, 0x9f, 0x16, 0xd2, 0x4b, 0x70, 0xae, 0x35}};
}  // namespace

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  UNREFERENCED_PARAMETER(instance);
  UNREFERENCED_PARAMETER(reserved);
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      ferrowyn::adapter::trace::RegisterProvider();
      ADAPTER_TRACE_INFO(1, "FerrowynAdapter loaded");
      break;
    case DLL_PROCESS_DETACH:
      ADAPTER_TRACE_INFO(2, "FerrowynAdapter unloading");
      ferrowyn::adapter::trace::UnregisterProvider();
      break;
    default:
      break;
  }
  return TRUE;
}
