// One run of TROVEX: after a call has ended, record it and rewrite the bulletin.
#ifndef TROVEX_APP_RUN_DRIVER_H_
#define TROVEX_APP_RUN_DRIVER_H_

#include <cstdint>
#include <string>

namespace trovex {

// The command line's argument: the words after the program's name joined by single spaces,
// with leading spaces and tabs skipped.
std::string CommandLineArgument(int argc, char** argv);

// The node number from the parent process's environment: the value of its first entry named
// PCBNODE, as TextToInt reads it; 0 without such an entry.
int16_t ReadNodeNumber();

// Clears the screen, writes the banner, an empty line and the message of the code to standard
// output, shows the cursor and ends the process with exit code 0.
[[noreturn]] void FatalExit(int code);

// The normal ending: the cursor to row 7, column 1, and exit code 0.
[[noreturn]] void FinishRun();

// Runs every step in order; ends the process on every path, always with exit code 0.
[[noreturn]] void RunTrovex(const std::string& argument);

}  // namespace trovex

#endif  // TROVEX_APP_RUN_DRIVER_H_
