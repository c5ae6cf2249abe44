// `ferrowyn demo`: the whole story on a fresh bridge in a temporary home, each step a run of
// the tool's own commands as a user would type them, printed as it happens: two fingers of
// two accounts enrolled, each identified and verified, a duplicate refused, an unknown
// finger not matched, the list, one deleted and no longer matching, and a secure enrolment
// with its authenticated identification. Exit status 0 when every step ended as expected.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/Home.h"

namespace ferrowyn::tool {
namespace {

// The two SIDs differ only in their last number, 1001 and 1002, so the steps tell two accounts of
// one authority apart.
constexpr char kAlice[] = "S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr char kBob[] = "S-1-5-21-1004336348-1177238915-682003330-1002";

// The arguments leave out the program name and whatever RunStep appends, and RunDemo prints them
// as the step's command line.
struct Step {
  std::string title;
  std::vector<std::string> arguments;
  int expected;  // exit status
};

// The order matters, because the steps share one home and each builds on what earlier ones left
// there. The --finger number is the place in the account, while finger= in --bridge picks the
// finger on the simulated sensor. Finger 11, for example, is enrolled in step 2, matched in step
// 6, refused as a duplicate in step 13, deleted in step 16 and expected to fail with status 1 in
// step 17.
std::vector<Step> Story() {
  const std::string alice = kAlice, bob = kBob;
  return {
      {"make the unit's database", {"db", "create"}, 0},
      {"enrol finger 1 of the first account", {"enroll", "--account", alice, "--finger", "1", "--bridge", "finger=11"}, 0},
      {"enrol finger 2 of the first account", {"enroll", "--account", alice, "--finger", "2", "--bridge", "finger=12"}, 0},
      {"enrol finger 1 of the second account", {"enroll", "--account", bob, "--finger", "1", "--bridge", "finger=21"}, 0},
      {"enrol finger 2 of the second account", {"enroll", "--account", bob, "--finger", "2", "--bridge", "finger=22"}, 0},
      {"identify the first account's finger 1", {"identify", "--bridge", "finger=11"}, 0},
      {"identify the first account's finger 2", {"identify", "--bridge", "finger=12"}, 0},
      {"identify the second account's finger 1", {"identify", "--bridge", "finger=21"}, 0},
      {"identify the second account's finger 2", {"identify", "--bridge", "finger=22"}, 0},
      {"verify the first account with its finger 1", {"verify", "--account", alice, "--finger", "1", "--bridge", "finger=11"}, 0},
      {"verify the second account with its finger 2", {"verify", "--account", bob, "--finger", "2", "--bridge", "finger=22"}, 0},
      {"verify the second account with the first account's finger", {"verify", "--account", bob, "--bridge", "finger=11"}, 1},
      {"enrol the first account's finger 1 for the second account: refused",
       {"enroll", "--account", bob, "--finger", "3", "--bridge", "finger=11"}, 1},
      {"identify a finger nobody enrolled", {"identify", "--bridge", "finger=unknown"}, 1},
      {"list the enrolments", {"list"}, 0},
      {"delete the first account's finger 1", {"delete", "--account", alice, "--finger", "1"}, 0},
      {"identify the deleted finger: no longer matched", {"identify", "--bridge", "finger=11"}, 1},
      {"enrol finger 5 of the first account in a secure session",
       {"enroll", "--secure", "--account", alice, "--finger", "5", "--bridge", "finger=15"}, 0},
      {"identify it with an authenticated identification", {"identify", "--secure", "--bridge", "finger=15"}, 0},
      {"enrol the secure finger for the second account: refused, owned by the first",
       {"enroll", "--secure", "--account", bob, "--finger", "6", "--bridge", "finger=15"}, 1},
      {"list the first account's enrolments", {"list", "--account", alice}, 0},
      {"delete the first account's secure finger 5", {"delete", "--account", alice, "--finger", "5"}, 0},
      {"identify it again: no longer matched", {"identify", "--secure", "--bridge", "finger=15"}, 1},
  };
}

// Runs one step inside this process, through the same parsing, home set-up and dispatch as a typed
// command.
int RunStep(const Step& step, const std::string& home, const Options& given) {
  std::vector<std::string> words = {"ferrowyn"};
  words.insert(words.end(), step.arguments.begin(), step.arguments.end());
  // Every step gets the demo's home, which carries the enrolments and the bridge's state from one
  // step to the next.
  words.insert(words.end(), {"--home", home});
  // A library is passed on only when the demo was given one; otherwise the step keeps the parser's
  // own choice.
  if (!given.library.empty()) words.insert(words.end(), {"--library", given.library});
  if (!given.adapterLibrary.empty()) words.insert(words.end(), {"--adapter-library", given.adapterLibrary});
  std::vector<char*> argv;
  // The pointers refer to the strings in words, so nothing may be added to words from here on.
  for (std::string& word : words) argv.push_back(word.data());
  Options options;
  std::string error;
  // Parsing comes first because EnterHome reads the home it puts into options.
  if (!ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error) || !EnterHome(options, error)) {
    std::fprintf(stderr, "ferrowyn demo: %s\n", error.c_str());
    // The story expects only 0 or 1, so a step that could not start always counts as unexpected.
    return 2;
  }
  // The delay is copied directly, since it is not among the words parsed above.
  options.touchDelayMs = given.touchDelayMs;
  // Pushes the step's heading out before the command writes progress to standard error, so the two
  // streams stay in order when both are shown together.
  std::fflush(stdout);
  return RunCommand(options);
}

}  // namespace

int RunDemo(const Options& options) {
  // mkdtemp overwrites the six X characters in place, so the string must be writable and
  // afterwards holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "ferrowyn-demo-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "ferrowyn demo: no temporary home\n");
    return 1;
  }
  const std::string home = pattern;
  std::printf("home=%s\n", home.c_str());
  int unexpected = 0;
  int number = 0;
  // An unexpected step does not stop the story; later steps that depend on it may then be counted
  // too.
  for (const Step& step : Story()) {
    std::string line = "ferrowyn";
    for (const std::string& word : step.arguments) line += " " + word;
    std::printf("\nstep=%d %s\ncommand=%s\n", ++number, step.title.c_str(), line.c_str());
    const int status = RunStep(step, home, options);
    const bool expected = status == step.expected;
    std::printf("exit=%d\nstep_result=%s\n", status, expected ? "as-expected" : "unexpected");
    unexpected += expected ? 0 : 1;
  }
  // With an error code the removal does not throw, and a folder left behind does not change the
  // demo's result.
  std::error_code failed;
  std::filesystem::remove_all(home, failed);
  std::printf("\ndemo=%s\nunexpected_steps=%d\n", unexpected == 0 ? "passed" : "failed", unexpected);
  return unexpected == 0 ? 0 : 1;
}

}  // namespace ferrowyn::tool
