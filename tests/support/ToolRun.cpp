// Running the tool through the shell and splitting its key=value lines.
#include "tests/support/ToolRun.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace ferrowyn::testing {

ToolRun RunTool(const std::string& arguments, const std::string& environment) {
  // A home of its own for each run (a test names one with --home to keep state across runs).
  // The stand-in clock runs fast, so what a run waits for (a time-out of the bridge, the
  // driver's own waits) is short; a test may name its own scale.
  std::string home = (std::filesystem::temp_directory_path() / "ferrowyn-run-XXXXXX").string();
  if (mkdtemp(home.data()) == nullptr) return {};
  const std::string clock = environment.find("FERROWYN_CLOCK_SCALE") == std::string::npos ? "FERROWYN_CLOCK_SCALE=50 " : "";
  const std::string command = "XDG_STATE_HOME='" + home + "' " + clock + (environment.empty() ? "" : environment + " ") +
                              "'" + FERROWYN_LIBRARY_DIR + "/ferrowyn' " + arguments + " 2>/dev/null";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    std::error_code failed;
    std::filesystem::remove_all(home, failed);
    return run;
  }
  char buffer[4096];
  while (std::fgets(buffer, sizeof(buffer), pipe)) run.output += buffer;
  const int status = pclose(pipe);
  std::error_code failed;
  std::filesystem::remove_all(home, failed);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::size_t start = 0;
  while (start < run.output.size()) {
    std::size_t end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    const std::string line = run.output.substr(start, end - start);
    if (const auto equals = line.find('='); equals != std::string::npos && line.find(' ') > equals)
      run.values[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  return run;
}

}  // namespace ferrowyn::testing
