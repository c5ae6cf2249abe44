// Construction and destruction of the device object.
//
// The constructor builds the state table, allocates the hardware-ID buffer and only then
// initialises DeviceLock, so a failed allocation (std::bad_alloc, caught by device add)
// leaves nothing behind. The destructor releases what the object owns, in the order
// state objects, state map, lock, hardware IDs.
#include "driver/device/CBioDev.h"

#include "driver/states/DevStates.h"

void DestroyHardwareIdList(HardwareIdTable& list) {
  list.Buffer.reset();
  list.Strings.clear();
  list.Strings.shrink_to_fit();
  list.Length = 0;
}

CBioDev::CBioDev(WDFDEVICE device) : Device(device) {
  InitStateTable();
  HardwareIdList.Buffer = std::make_unique<WCHAR[]>(HardwareIdTable::kCapacityBytes / sizeof(WCHAR));
  InitializeCriticalSection(&DeviceLock);
}

CBioDev::~CBioDev() {
  StateD0Idle.reset();
  StateD2Idle.reset();
  StateD0Capture.reset();
  StateD2Capture.reset();
  StateD0Download.reset();
  StateD0Rom.reset();
  StateCD3Remove.reset();
  CurrentStateId = kStateD0Idle;
  StateMap.clear();
  DeleteCriticalSection(&DeviceLock);
  DestroyHardwareIdList(HardwareIdList);
}
