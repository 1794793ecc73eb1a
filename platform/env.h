// Everything the program asks of the operating system, in one place: its files, the node's
// console, the clock and the process environment. main hands the system's own to the run;
// tests hand it fakes, so that every step runs in-process, retries count their pauses instead
// of sleeping, and a test chooses its date.
#ifndef TROVEX_PLATFORM_ENV_H_
#define TROVEX_PLATFORM_ENV_H_

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file.h"

namespace trovex {

struct Env {
  FileSystem& files;
  Console& console;
  Clock& clock;
  ProcessEnvironment& environment;
};

inline Env SystemEnv() {
  return {SystemFileSystem(), SystemConsole(), SystemClock(), SystemEnvironment()};
}

}  // namespace trovex

#endif  // TROVEX_PLATFORM_ENV_H_
