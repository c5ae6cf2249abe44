// The ferrowyn tool: parses the command line and runs one command.
#include <cstdio>
#include <string>

#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/Options.h"

int main(int argc, char** argv) {
  ferrowyn::tool::Options options;
  std::string error;
  if (!ferrowyn::tool::ParseCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "ferrowyn: %s (see ferrowyn --help)\n", error.c_str());
    return 2;
  }
  if (options.command == "help") {
    std::fputs(ferrowyn::tool::HelpText().c_str(), stdout);
    return 0;
  }
  if (options.command == "info") return ferrowyn::tool::RunInfo(options);
  if (options.command == "firmware") return ferrowyn::tool::RunFirmware(options);
  if (options.command == "templates") return ferrowyn::tool::RunTemplates(options);
  return ferrowyn::tool::RunIoctl(options);
}
