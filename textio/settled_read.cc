#include "textio/settled_read.h"

#include <optional>
#include <string>

#include "textio/shared_open.h"

namespace trovex {

namespace {

constexpr int kLooks = 3;
constexpr int kPauseTicks = 18;
constexpr int64_t kNanosPerSecond = 1000000000;

// A look at the file's state that failed, in the system's words where it gave them.
SettledRead StateUnknown(const File& file) {
  const std::string words = file.FailureReason();
  return {.reason = words.empty() ? "its state could not be looked at" : words};
}

}  // namespace

bool ChangedLately(const FileState& state, Clock& clock) {
  const std::optional<int64_t> now = clock.UnixSeconds();
  if (!now) return false;
  // Whole seconds, rounded down, as the clock's now is.
  int64_t written = state.modified_ns / kNanosPerSecond;
  if (state.modified_ns % kNanosPerSecond < 0) --written;
  const int64_t age = *now - written;
  return age >= -kLatelySeconds && age <= kLatelySeconds;
}

SettledRead ReadSettled(const Env& env, const std::string& path,
                        const std::function<ReadStep(File&)>& read) {
  std::optional<FileState> seen;  // the state found before the last pause
  for (int look = 1;; ++look) {
    SettledRead result;
    result.opened = OpenWithRetries(env, path, Access::kRead, Share::kDenyWrite);
    if (result.opened.file == nullptr) {
      result.outcome = SettledOutcome::kNotOpened;
      return result;
    }
    File& file = *result.opened.file;
    const std::optional<FileState> before = file.State();
    if (!before) return StateUnknown(file);
    if (!ChangedLately(*before, env.clock) || before == seen) {
      const ReadStep step = read ? read(file) : ReadStep::kDecided;
      if (step == ReadStep::kFailed) return {.reason = file.FailureReason()};
      const std::optional<FileState> after =
          step == ReadStep::kRead ? file.State() : std::optional<FileState>(*before);
      if (!after) return StateUnknown(file);
      if (after == before) {
        result.outcome = SettledOutcome::kRead;
        result.state = *before;
        return result;
      }
      seen = after;
    } else {
      seen = before;
    }
    if (look == kLooks) {
      return {.outcome = SettledOutcome::kChanging, .reason = "it was being rewritten"};
    }
    result.opened.file.reset();
    env.clock.PauseTicks(kPauseTicks, [] { return false; });
  }
}

bool StillSettled(File& file, const FileState& settled) { return file.State() == settled; }

}  // namespace trovex
