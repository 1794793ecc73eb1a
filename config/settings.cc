#include "config/settings.h"

#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file.h"
#include "textio/text.h"
#include "textio/text_file.h"

namespace trovex {

namespace {

// The search list: the current directory (an empty field), then PATH's directories.
std::vector<std::string> SearchDirectories(ProcessEnvironment& environment) {
  std::string_view list;
  for (std::string_view entry : environment.Own()) {
    if (entry.size() > 4 && entry[4] == '=' && SameEntryName(entry.substr(0, 4), "PATH")) {
      list = entry.substr(5);
      break;
    }
  }
  std::vector<std::string> fields = {""};
  // Every field is taken, the last one included, but the empty text after a final
  // separator is no field.
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(PathListSeparator(), start);
    if (end == std::string::npos) end = list.size();
    fields.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

bool CandidateExists(FileSystem& files, const std::string& candidate) {
  return candidate.size() <= kMaxPathLength && files.FileExists(candidate);
}

}  // namespace

std::vector<std::string> ConfigCandidates(const Env& env, const std::string& name) {
  bool has_dot = name.find('.') != std::string::npos;
  std::vector<std::string> candidates;
  for (std::string field : SearchDirectories(env.environment)) {
    if (!field.empty() && field.back() != ':' && field.back() != '\\') field += '\\';
    std::string base = field + name;
    if (has_dot) {
      candidates.push_back(base);
      continue;
    }
    for (const char* extension : {".COM", ".EXE", ".BAT"}) candidates.push_back(base + extension);
  }
  return candidates;
}

std::string FindConfigFile(const Env& env, const std::string& name) {
  for (const std::string& candidate : ConfigCandidates(env, name)) {
    if (CandidateExists(env.files, candidate)) return candidate;
  }
  return "";
}

Settings ReadSettings(FileSystem& files, const std::string& path, bool* unreadable,
                      std::string* reason) {
  Settings settings;
  OpenResult opened = files.Open(path, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) {
    // Not found (no path), or nothing of that name any more: a missing file, not a failure.
    const PathInfo info = files.Inspect(path);
    if (unreadable != nullptr) *unreadable = !path.empty() && (info.unknown || info.exists);
    if (reason != nullptr) *reason = opened.reason;
    settings.ConfigPath = path;
    return settings;
  }
  LineReader config(opened.file.get());
  config.ReadTextLine();  // line 1: not used
  config.ReadTextLine();  // line 2: not used
  settings.CallerLogPath = TrimBlanks(config.ReadTextLine());
  settings.BulletinPath = TrimBlanks(config.ReadTextLine());
  settings.HeaderPath = TrimBlanks(config.ReadTextLine());
  // A header that could not be looked at counts as present: its read then fails, and the old
  // bulletin stays rather than one without the sysop's header.
  const PathInfo header = files.Inspect(settings.HeaderPath);
  settings.HeaderPresent = header.regular || header.unknown;
  settings.ExclusionListPath = TrimBlanks(config.ReadTextLine());
  settings.WorkDirectory = TrimBlanks(config.ReadTextLine());
  if (settings.WorkDirectory.empty() || settings.WorkDirectory.back() != '\\') {
    settings.WorkDirectory += '\\';
  }
  settings.DatabasePath = settings.WorkDirectory + "QUILMA.DB";
  config.ReadTextLine();  // line 8: not used
  // Not trimmed: the conversion skips leading spaces itself, and a leading tab gives 0.
  settings.CallersToList = TextToInt(config.ReadTextLine());
  settings.ListAll = settings.CallersToList == 0;
  if (config.failed()) {
    if (unreadable != nullptr) *unreadable = true;
    if (reason != nullptr) *reason = config.FailureReason();
    settings = Settings{};
  } else if (unreadable != nullptr) {
    *unreadable = false;
  }
  settings.ConfigPath = path;
  return settings;
}

}  // namespace trovex
