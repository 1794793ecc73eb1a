// The process environment: the parent's, where the host leaves the node number, and the
// program's own, which holds PATH.
#ifndef TROVEX_PLATFORM_ENVIRONMENT_H_
#define TROVEX_PLATFORM_ENVIRONMENT_H_

#include <string>
#include <string_view>
#include <vector>

namespace trovex {

// The parent process's environment as read.
struct ParentEnvironment {
  // "NAME=value", in stored order: views of the one copy the environment keeps of the
  // parent's block, valid until the next call of Parent.
  std::vector<std::string_view> entries;
  // It is there but could not be read (a parent of another user): entries is empty, which is
  // then no environment without an entry. reason: the system's words, where it gave them.
  bool unreadable = false;
  std::string reason = "";
};

class ProcessEnvironment {
 public:
  virtual ~ProcessEnvironment() = default;
  virtual ParentEnvironment Parent() = 0;
  // The program's own entries ("NAME=value") in stored order, as views that stay valid until
  // the next call: the environment is looked at in place, not copied entry by entry.
  virtual std::vector<std::string_view> Own() = 0;
};

// The environment of this process and of its parent.
ProcessEnvironment& SystemEnvironment();

// The program's arguments after its name, as bytes of the PC character set, the encoding of
// every path here: Linux gives them as they are; Windows takes the command line as Unicode
// and converts it as it converts paths, so a name outside ASCII (NÖDE1.CFG) names the same
// file on the command line as in a configuration file, and a name with a character that code
// page lacks names no file at all.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// An argument as UTF-8, for a text shown outside the board (a page's title): Linux gives the
// locale's characters as they are; Windows gives its arguments in the board's code page.
std::string ArgumentAsUtf8(std::string_view argument);

// What separates the directories of PATH on this system.
char PathListSeparator();

// Whether an environment entry's name is the name asked for: exactly on Linux, without regard
// to case on Windows, whose environment holds "Path" and takes "pcbnode" for PCBNODE.
bool SameEntryName(std::string_view name, std::string_view wanted);

}  // namespace trovex

#endif  // TROVEX_PLATFORM_ENVIRONMENT_H_
