// The shared conventions: mapping of failed requests and the context heap.
#include "adapter/entry/AdapterConventions.h"

HRESULT AdapterHresultFromWin32(DWORD win32Error) {
  switch (win32Error) {
    case ERROR_OPERATION_ABORTED:
    case ERROR_CANCELLED:
    case ERROR_DRIVER_PROCESS_TERMINATED:
      return WINBIO_E_CANCELED;
    default:
      return WINBIO_E_DEVICE_FAILURE;
  }
}

LPVOID AdapterHeapAlloc(SIZE_T size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }

void AdapterHeapFree(LPVOID memory) { HeapFree(GetProcessHeap(), 0, memory); }
