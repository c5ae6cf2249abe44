// The Biometric Service stand-in: it loads the adapter library (AdapterLibrary) and runs one
// BiometricUnit per sensor over the driver, meeting the framework host only through the I/O
// stand-in.
#pragma once

#include "host/service/AdapterLibrary.h"
#include "host/service/BiometricUnit.h"
#include "host/service/UnitThread.h"
