// The SP 800-108 counter-mode KDF engine with HMAC-SHA-256 as its pseudo-random function.
//
// Block i (from 1) is HMAC(key, BE32(i) || fixed input), and the output is the blocks in
// order, the last one cut to length. The fixed input is given in pieces, so SdcpKdf can
// pass its label, context and length field without copying them together, and the engine
// can be checked against the standard's vectors, whose fixed input is one opaque string.
#pragma once

#include <initializer_list>

#include "sdcp/SdcpContexts.h"

namespace sdcp {

// key: the whole HMAC key. output.size() is at most 2^32 - 1 blocks of 32 bytes (the
// caller bounds it). Returns 0 or the first failing digest step's code; the blocks before
// a failing one are already in the output.
int CounterModeKdf(ConstBytes key, std::initializer_list<ConstBytes> fixedInput, Bytes output);

}  // namespace sdcp
