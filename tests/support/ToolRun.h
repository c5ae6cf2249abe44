// Running the ferrowyn tool as a program from a test: its exit status, its standard
// output and the key=value lines of that output.
#pragma once

#include <map>
#include <string>

namespace ferrowyn::testing {

struct ToolRun {
  int exitStatus = -1;
  std::string output;                         // standard output
  std::map<std::string, std::string> values;  // key=value lines
};

// Runs `ferrowyn <arguments>` from the build's program folder through the shell, with
// `environment` ("NAME='value' ...") before it, and a fast stand-in clock unless the
// environment names a scale; standard error is dropped.
ToolRun RunTool(const std::string& arguments, const std::string& environment = "");

}  // namespace ferrowyn::testing
