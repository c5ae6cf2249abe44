// The benchmark files, each registering its benchmarks and figures.
#pragma once

#include "bench/Figures.h"

namespace ferrowyn::bench {

void RegisterFirmware(Suite& suite);
void RegisterDriverIdentify(Suite& suite);
void RegisterStackIdentify(Suite& suite);
void RegisterStackEnrol(Suite& suite);
void RegisterSecureConnect(Suite& suite);
void RegisterStorageOpen(Suite& suite);

}  // namespace ferrowyn::bench
