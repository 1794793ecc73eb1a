// The configuration file: nine text lines naming one installation's files.
#ifndef TROVEX_CONFIG_SETTINGS_H_
#define TROVEX_CONFIG_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"

namespace trovex {

struct Settings {
  std::string ConfigPath;            // the file these settings were read from
  std::string CallerLogPath;         // line 3
  std::string BulletinPath;          // line 4
  std::string HeaderPath;            // line 5
  bool HeaderPresent = false;        // a file named HeaderPath existed when line 5 was read
  std::string ExclusionListPath;     // line 6
  std::string WorkDirectory = "\\";  // line 7, always ending in a backslash
  std::string DatabasePath = "\\QUILMA.DB";
  int16_t CallersToList = 0;  // line 9
  bool ListAll = true;        // CallersToList is 0
};

// The first candidate that exists: the name in the current directory, then under each
// directory of the program's own PATH (split at the system's list separator); a name without a dot
// is tried with
// ".COM", ".EXE" and ".BAT" appended instead. Candidates longer than 78 characters count as
// missing. The empty text when none exists.
std::string FindConfigFile(const Env& env, const std::string& name);
// Whether the search could not tell that the file is missing: a candidate could not be looked
// at (an I/O error, a share that does not answer). Asked only where the search found nothing.
bool ConfigCannotBeLookedFor(const Env& env, const std::string& name);
// Every candidate of that search, in the order tried, longer ones included.
std::vector<std::string> ConfigCandidates(const Env& env, const std::string& name);
constexpr size_t kMaxPathLength = 78;

// Reads the configuration file at path. A file that has fewer than nine lines reads as empty
// lines after its last. A file that is there but cannot be opened or read whole is taken for
// a missing one (every line empty), never for a shorter file: a bulletin path read from its
// first half would be written to; nor is one that changed under every read (see
// textio/settled_read.h). unreadable, when given, tells whether that was so, and reason the
// system's words for the failure, where it gave them.
Settings ReadSettings(const Env& env, const std::string& path, bool* unreadable = nullptr,
                      std::string* reason = nullptr);

}  // namespace trovex

#endif  // TROVEX_CONFIG_SETTINGS_H_
