#include "callerlog/exclusion_list.h"

#include <string>

#include "platform/file.h"
#include "textio/text.h"
#include "textio/text_file.h"

namespace trovex {

std::optional<ExclusionList> LoadExclusionList(FileSystem& files, const std::string& path) {
  ExclusionList list;
  const PathInfo info = files.Inspect(path);
  if (info.unknown) return std::nullopt;
  if (!info.exists || info.directory) return list;
  int16_t lines = CountTextLines(files, path);
  if (lines < 0) return std::nullopt;
  if (lines == 0) return list;
  list.reserve(lines);
  OpenResult opened = files.Open(path, Access::kRead, Share::kDenyNone);
  LineReader reader(opened.file.get());
  for (int i = 0; i < lines; ++i) list.emplace_back(TrimBlanks(reader.ReadTextLine()));
  if (reader.failed()) return std::nullopt;
  return list;
}

const std::string* IsExcluded(std::string_view trimmed_name, const ExclusionList& list) {
  for (const std::string& entry : list) {
    if (entry == trimmed_name) return &entry;
  }
  return nullptr;
}

}  // namespace trovex
