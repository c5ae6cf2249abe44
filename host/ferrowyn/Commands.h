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
int RunEnroll(const Options& options);
int RunIdentifySecure(const Options& options);
int RunList(const Options& options);
int RunDelete(const Options& options);
int RunDatabase(const Options& options);
int RunDemo(const Options& options);
// Runs the command the options name (main.cpp).
int RunCommand(const Options& options);

}  // namespace ferrowyn::tool
