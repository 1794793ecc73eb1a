// The host's TCAN file used as an exclusion list: callers named in it are never recorded.
#ifndef TROVEX_CALLERLOG_EXCLUSION_LIST_H_
#define TROVEX_CALLERLOG_EXCLUSION_LIST_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace trovex {

// Entries in file order, each a line of the file without blanks at either end.
using ExclusionList = std::vector<std::string>;

// Counts the file's lines first and reads exactly that many, so a line past the data's end
// (after a Ctrl-Z, or a file cut between the count and the read) is an empty entry, which
// never matches. No file, or an empty one, gives an empty list. nullopt when the file is
// there but could not be counted, opened or read whole: the list guards callers' privacy, so
// a list not read is never taken for a list that names nobody.
std::optional<ExclusionList> LoadExclusionList(FileSystem& files, const std::string& path);

// Compares the trimmed caller name with every entry, exactly and case-sensitively. Gives the
// first entry that matches, or null when none does.
const std::string* IsExcluded(std::string_view trimmed_name, const ExclusionList& list);

}  // namespace trovex

#endif  // TROVEX_CALLERLOG_EXCLUSION_LIST_H_
