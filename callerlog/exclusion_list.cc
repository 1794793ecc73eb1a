#include "callerlog/exclusion_list.h"

#include <string>

#include "platform/file.h"
#include "textio/text.h"
#include "textio/settled_read.h"
#include "textio/text_file.h"

namespace trovex {

namespace {

// One line's entry, built from the line's bytes as they come: blanks before it are skipped,
// blanks inside it are held until a byte other than a blank follows, so the ones at its end
// are dropped. Neither the entry nor the blanks held grow past kEntryBytesKept bytes.
class EntryBuilder {
 public:
  void Add(std::string_view bytes) {
    for (char c : bytes) {
      if (cut_) return;
      if (IsBlank(c)) {
        if (text_.empty()) continue;
        if (text_.size() + held_.size() < kEntryBytesKept) {
          held_.push_back(c);
        } else {
          held_overflow_ = true;
        }
        continue;
      }
      if (held_overflow_ || text_.size() + held_.size() + 1 > kEntryBytesKept) {
        cut_ = true;
        continue;
      }
      text_ += held_;
      held_.clear();
      text_.push_back(c);
    }
  }
  ExclusionEntry Entry() const { return {text_, cut_}; }
  void Clear() {
    text_.clear();
    held_.clear();
    held_overflow_ = cut_ = false;
  }

 private:
  std::string text_;
  std::string held_;  // blanks after the text so far, not yet known to be inside it
  bool held_overflow_ = false;
  bool cut_ = false;
};

}  // namespace

ExclusionCheck IsExcluded(
    const Env& env, const std::string& path, std::string_view trimmed_name,
    const std::function<void(int64_t line, const ExclusionEntry& entry)>& each) {
  ExclusionCheck check;
  const auto read = [&](File& file) {
    check = {};
    EntryBuilder entry;
    const bool whole = ForEachTextLine(
        &file, [&](std::string_view bytes) { entry.Add(bytes); },
        [&] {
          ++check.line;
          const ExclusionEntry e = entry.Entry();
          if (each) each(check.line, e);
          if (!e.cut && e.text == trimmed_name) {
            check.outcome = ExclusionOutcome::kListed;
            check.entry = e.text;
            return false;
          }
          entry.Clear();
          return true;
        });
    if (!whole) return ReadStep::kFailed;
    return check.outcome == ExclusionOutcome::kListed ? ReadStep::kDecided : ReadStep::kRead;
  };
  // The file is opened without a look first; only an open that fails asks what is there:
  // nothing, or a folder, is no list, anything else a list that cannot be read.
  const SettledRead settled = ReadSettled(env, path, read);
  switch (settled.outcome) {
    case SettledOutcome::kRead:
      return check;
    case SettledOutcome::kNotOpened:
      if (IsNoList(env.files.Inspect(path))) return {};
      return {.outcome = ExclusionOutcome::kUnreadable, .reason = settled.opened.reason};
    case SettledOutcome::kFailed:
    case SettledOutcome::kChanging:
      break;
  }
  return {.outcome = ExclusionOutcome::kUnreadable, .line = check.line, .reason = settled.reason};
}

}  // namespace trovex
