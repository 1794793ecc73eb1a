#include "config/settings.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "platform/file.h"
#include "textio/text.h"
#include "textio/settled_read.h"
#include "textio/text_file.h"

namespace trovex {

namespace {

// The list of PATH's directories, from the program's own environment.
std::string_view PathList(ProcessEnvironment& environment) {
  for (std::string_view entry : environment.Own()) {
    if (entry.size() > 4 && entry[4] == '=' && SameEntryName(entry.substr(0, 4), "PATH")) {
      return entry.substr(5);
    }
  }
  return {};
}

// Hands take each candidate in the order of the search until it takes one: the current
// directory (an empty field), then PATH's directories, split only when the search gets there.
// Every field is taken, the last one included, but the empty text after a final separator is
// no field. The candidate taken, or the empty text.
std::string SearchCandidates(const Env& env, const std::string& name,
                             const std::function<bool(const std::string&)>& take) {
  const bool has_dot = name.find('.') != std::string::npos;
  auto in = [&](std::string_view field) -> std::string {
    std::string base(field);
    if (!base.empty() && base.back() != ':' && base.back() != '\\') base += '\\';
    base += name;
    if (has_dot) return take(base) ? base : "";
    for (const char* extension : {".COM", ".EXE", ".BAT"}) {
      if (take(base + extension)) return base + extension;
    }
    return "";
  };
  if (std::string found = in(""); !found.empty()) return found;
  const std::string_view list = PathList(env.environment);
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(PathListSeparator(), start);
    if (end == std::string_view::npos) end = list.size();
    if (std::string found = in(list.substr(start, end - start)); !found.empty()) return found;
    start = end + 1;
  }
  return "";
}

}  // namespace

std::vector<std::string> ConfigCandidates(const Env& env, const std::string& name) {
  std::vector<std::string> candidates;
  SearchCandidates(env, name, [&](const std::string& candidate) {
    candidates.push_back(candidate);
    return false;
  });
  return candidates;
}

bool ConfigCannotBeLookedFor(const Env& env, const std::string& name) {
  return !SearchCandidates(env, name, [&](const std::string& candidate) {
            return candidate.size() <= kMaxPathLength && env.files.Look(candidate).unknown;
          }).empty();
}

std::string FindConfigFile(const Env& env, const std::string& name) {
  return SearchCandidates(env, name, [&](const std::string& candidate) {
    return candidate.size() <= kMaxPathLength && env.files.FileExists(candidate);
  });
}

namespace {

// The nine lines of an open configuration file; false when a read failed. *cut tells a file
// that ends before its work directory line.
bool ParseSettings(FileSystem& files, File& file, Settings* settings, bool* cut) {
  *settings = {};
  LineReader config(&file);
  config.ReadTextLine();  // line 1: not used
  config.ReadTextLine();  // line 2: not used
  settings->CallerLogPath = TrimBlanks(config.ReadTextLine());
  settings->BulletinPath = TrimBlanks(config.ReadTextLine());
  settings->HeaderPath = TrimBlanks(config.ReadTextLine());
  // A header that could not be looked at counts as present: its read then fails, and the old
  // bulletin stays rather than one without the sysop's header.
  const FileLook header = files.Look(settings->HeaderPath);
  settings->HeaderPresent = header.regular || header.unknown;
  settings->ExclusionListPath = TrimBlanks(config.ReadTextLine());
  // A file that ends before its work directory line is no configuration but one cut short (a
  // sysop's editor rewriting it as the node reads): its last line may be a path cut anywhere,
  // and the database would be looked for at the root.
  *cut = config.DataEnded();
  settings->WorkDirectory = TrimBlanks(config.ReadTextLine());
  if (settings->WorkDirectory.empty() || settings->WorkDirectory.back() != '\\') {
    settings->WorkDirectory += '\\';
  }
  settings->DatabasePath = settings->WorkDirectory + "QUILMA.DB";
  config.ReadTextLine();  // line 8: not used
  // Not trimmed: the conversion skips leading spaces itself, and a leading tab gives 0.
  settings->CallersToList = TextToInt(config.ReadTextLine());
  settings->ListAll = settings->CallersToList == 0;
  return !config.failed();
}

}  // namespace

Settings ReadSettings(const Env& env, const std::string& path, bool* unreadable,
                      std::string* reason) {
  Settings settings;
  bool cut = false;
  const SettledRead read = ReadSettled(env, path, [&](File& file) {
    return ParseSettings(env.files, file, &settings, &cut) ? ReadStep::kRead : ReadStep::kFailed;
  });
  bool failed = true;
  std::string why = read.reason;
  if (read.outcome == SettledOutcome::kRead) {
    failed = cut;
    why = cut ? "it ends before its work directory line" : "";
  } else if (read.outcome == SettledOutcome::kNotOpened) {
    // Not found (no path), or nothing of that name any more: a missing file, not a failure.
    const PathInfo info = env.files.Inspect(path);
    failed = !path.empty() && (info.unknown || info.exists);
    why = read.opened.reason;
  }
  if (failed || read.outcome != SettledOutcome::kRead) settings = Settings{};
  if (unreadable != nullptr) *unreadable = failed;
  if (reason != nullptr) *reason = why;
  settings.ConfigPath = path;
  return settings;
}

}  // namespace trovex
