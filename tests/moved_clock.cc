// Runs a command, and everything it starts, on a clock moved to another moment: the test
// command runs the suite once more this way, far from the machine's date.
//
// Usage: moved_clock "YYYY-MM-DD hh:mm:ss" COMMAND ARGS...
// Unlike the faketime wrapper, it never fails on a stale semaphore of its process id (its
// shared pair has a name of its own), and it removes that pair however the command ends.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fake_time_share.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: moved_clock \"YYYY-MM-DD hh:mm:ss\" COMMAND ARGS...\n", stderr);
    return 2;
  }
  // Not the suite's: the suite's leftover check runs while this pair is still in use.
  const trovex::testing::FakeTimeShare share("trovex-moved-clock");
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& entry : trovex::testing::FakeTimeEntries(argv[1], share)) {
      const size_t equals = entry.find('=');
      setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
    }
    // libfaketime comes ahead of a sanitizer build's runtime.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
