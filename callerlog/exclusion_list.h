// The host's TCAN file used as an exclusion list: callers named in it are never recorded.
#ifndef TROVEX_CALLERLOG_EXCLUSION_LIST_H_
#define TROVEX_CALLERLOG_EXCLUSION_LIST_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace trovex {

enum class ExclusionOutcome {
  kNotListed,   // no entry matches, or there is no list (no file, an empty one, a folder)
  kListed,      // an entry matches: entry names it
  kUnreadable,  // the file is there but could not be read whole
};

struct ExclusionCheck {
  ExclusionOutcome outcome = ExclusionOutcome::kNotListed;
  std::string entry{};  // kListed: the matching entry
  int64_t line = 0;     // kListed: its line; otherwise the lines read, every one the file has
  std::string reason{};  // kUnreadable: why, where the system or the file's state told it
};

// Whether what stands at the list's path, where the list could not be opened, is no list at
// all, which excludes nobody: nothing, or a folder. Anything else is a list that cannot be
// read, which might name the caller.
inline bool IsNoList(const PathInfo& there) {
  return !there.unknown && (!there.exists || there.directory);
}

// An entry as compared: a line of the file without blanks at either end. Only its first
// kEntryBytesKept bytes are kept, since no caller name is that long; cut says there were more.
constexpr size_t kEntryBytesKept = 1024;
struct ExclusionEntry {
  std::string_view text;
  bool cut = false;
};

// Reads the list to its end, however many lines it holds, and compares the trimmed caller
// name with each entry as it is read, exactly and case-sensitively, so that memory does not
// grow with the list: nothing of it is kept but the entry that matches. The first matching
// entry ends the reading. A line after the data's end (a Ctrl-Z) is no entry. each, when
// given, sees every entry read with its line number, the matching one included, and where the
// list changed under the read, the entries of every read. A list that is there but cannot be
// read is never taken for one that names nobody: it guards callers' privacy. Nor is one that
// changed under every read (see textio/settled_read.h): a list half rewritten may have lost
// the caller's line. A matching entry decides at once, whatever a rewrite makes of the list.
ExclusionCheck IsExcluded(
    const Env& env, const std::string& path, std::string_view trimmed_name,
    const std::function<void(int64_t line, const ExclusionEntry& entry)>& each = {});

}  // namespace trovex

#endif  // TROVEX_CALLERLOG_EXCLUSION_LIST_H_
