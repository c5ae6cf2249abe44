// The tool's commands. Each prints its lines on standard output and returns the exit status.
#pragma once

#include "host/ferrowyn/Options.h"

namespace ferrowyn::tool {

int RunIoctl(const Options& options);
int RunInfo(const Options& options);
int RunFirmware(const Options& options);
int RunTemplates(const Options& options);
int RunIdentify(const Options& options);
int RunVerify(const Options& options);
int RunConnect(const Options& options);

}  // namespace ferrowyn::tool
