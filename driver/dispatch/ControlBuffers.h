// Retrieving the buffers of a device-control request, the one way both the dispatch
// handlers and the pass-through handlers take them: each direction whose length is not 0
// with its whole length as minimum, input first; a failed input retrieval leaves the
// output alone. Failures are traced here; the caller decides what a missing buffer means.
#pragma once

#include <cstddef>

#include "platform/wdf/Wdf.h"

// All four outputs are written only for what was retrieved; the caller sets them first.
NTSTATUS RetrieveControlBuffers(WDFREQUEST request, const WDF_REQUEST_PARAMETERS& parameters, PVOID* inputBuffer,
                                std::size_t* inputLength, PVOID* outputBuffer, std::size_t* outputLength);
