// The ferrowyn tool: parses the command line and runs one command.
#include <cstdio>
#include <string>

#include "host/ferrowyn/BridgeOptions.h"
#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/Home.h"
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
  if (!ferrowyn::tool::EnterHome(options, error)) {
    std::fprintf(stderr, "ferrowyn: %s\n", error.c_str());
    return 1;
  }
  return ferrowyn::tool::RunCommand(options);
}

int ferrowyn::tool::RunCommand(const Options& options) {
  int result = 0;
  if (options.command == "info") result = ferrowyn::tool::RunInfo(options);
  else if (options.command == "firmware") result = ferrowyn::tool::RunFirmware(options);
  else if (options.command == "templates") result = ferrowyn::tool::RunTemplates(options);
  else if (options.command == "identify" && options.secure) result = ferrowyn::tool::RunIdentifySecure(options);
  else if (options.command == "identify") result = ferrowyn::tool::RunIdentify(options);
  else if (options.command == "verify") result = ferrowyn::tool::RunVerify(options);
  else if (options.command == "connect") result = ferrowyn::tool::RunConnect(options);
  else if (options.command == "enroll") result = ferrowyn::tool::RunEnroll(options);
  else if (options.command == "list") result = ferrowyn::tool::RunList(options);
  else if (options.command == "delete") result = ferrowyn::tool::RunDelete(options);
  else if (options.command == "db") result = ferrowyn::tool::RunDatabase(options);
  else if (options.command == "demo") result = ferrowyn::tool::RunDemo(options);
  else result = ferrowyn::tool::RunIoctl(options);
  // A bridge state that could not be saved is a lost enrolment, and a breach of the protocol
  // is a fault of the host: either way the run did not succeed.
  return result == 0 && (ferrowyn::tool::BridgeStateLost() || ferrowyn::tool::BridgeBreached()) ? 1 : result;
}
