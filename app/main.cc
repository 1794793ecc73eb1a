// trovex CONFIG, as the host starts it after a call; and for the sysop, trovex --check
// CONFIG, --help and --version. No configuration file bears those names in practice, and
// every other command line is read as the host's.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/check.h"
#include "app/failure_report.h"
#include "app/run_driver.h"
#include "config/version.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/environment.h"
#include "platform/system_log.h"

namespace {

constexpr const char* kUsage =
    "usage: trovex CONFIG          record the node's last call (as the host starts it)\n"
    "       trovex --check [--as USER] CONFIG\n"
    "                              run dry: tell what a run would find and do, as the node's\n"
    "                              user would, changing nothing\n"
    "       trovex --help | --version\n"
    "See trovex(1).\n";

}  // namespace

int main(int argc, char** argv) {
  trovex::OpenStandardStreams();
  const std::vector<std::string> words = trovex::ProgramArguments(argc, argv);
  const std::string_view first = words.empty() ? "" : std::string_view(words[0]);
  if (first == "--help" && words.size() == 1) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (first == "--version" && words.size() == 1) {
    // The same form as trovex-show's: the program's name and the version. Written as the
    // run's screen is, without the C library's formatting, which only this line would use.
    trovex::WriteStdout("trovex " + std::string(trovex::kVersion) + "\n");
    return 0;
  }
  if (first == "--check") {
    const bool as = words.size() == 4 && words[1] == "--as";
    if (words.size() != 2 && !as) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    std::string report;
    const int code = trovex::CheckInstallation(trovex::SystemEnv(), words.back(),
                                               as ? words[2] : "", &report);
    std::fputs(report.c_str(), stdout);
    return code;
  }
  const trovex::Env env = trovex::SystemEnv();
  const trovex::RunEnding ending = trovex::RunTrovex(env, trovex::CommandLineArgument(words));
  // After the screen's text, with every file of the run let go; --check above never comes here.
  trovex::NoteFailure(env, ending, trovex::SendToSystemLog);
  return ending.exit_code;
}
