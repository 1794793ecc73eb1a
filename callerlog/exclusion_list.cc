#include "callerlog/exclusion_list.h"

#include <string>

#include "app/status_screen.h"
#include "platform/file.h"
#include "textio/text.h"
#include "textio/text_file.h"

namespace trovex {

ExclusionList LoadExclusionList(const std::string& path) {
  ExclusionList list;
  if (!FileExists(path)) return list;
  int16_t lines = CountTextLines(path);
  if (lines <= 0) return list;
  list.reserve(lines);
  OpenResult opened = Files().Open(path, Access::kRead, Share::kDenyNone);
  LineReader reader(opened.file.get());
  for (int i = 0; i < lines; ++i) list.emplace_back(TrimBlanks(reader.ReadTextLine()));
  return list;
}

bool IsExcluded(std::string_view trimmed_name, const ExclusionList& list) {
  for (const std::string& entry : list) {
    if (entry == trimmed_name) {
      ShowStatus("CALLER " + entry + " excluded ....", 6, 1, kLightGreen);
      return true;
    }
  }
  return false;
}

}  // namespace trovex
