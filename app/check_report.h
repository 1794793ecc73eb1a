// trovex --check's report and the helpers its sections share: how a finding is written,
// how the board's texts, days and paths are shown.
#ifndef TROVEX_APP_CHECK_REPORT_H_
#define TROVEX_APP_CHECK_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace trovex::check {

class Report {
 public:
  explicit Report(std::string* out) : out_(out) {}
  void Line(std::string_view text) { *out_ += std::string(text) + "\n"; }
  void Item(std::string_view label, std::string_view text) {
    Line("  " + std::string(label) + std::string(label.size() < 26 ? 26 - label.size() : 1, ' ') +
         std::string(text));
  }
  // An operation of the dry run that failed and that the run does not go past by design (a
  // file it then makes is no failure): shown as a danger is; what it leads to is the run's
  // ending.
  void Failed(std::string_view text) { Line("  ! " + std::string(text)); }
  // A danger the run would meet though it records the call: the check then exits kDanger,
  // naming the first one last.
  void Problem(std::string_view text) {
    Line("  ! " + std::string(text));
    if (first_danger_.empty()) first_danger_ = text;
  }
  // A danger that is the cause of what fails after it (a configuration of LF line ends, a
  // converted caller log): the last line names it before its consequence.
  void Cause(std::string_view text) {
    Problem(text);
    if (first_cause_.empty() && !failed()) first_cause_ = text;
  }
  // A problem that keeps the run from recording the call and writing the bulletin: the first
  // one explains the run's ending, unless what the run did tells it better.
  void Fail(std::string_view text) {
    Line("  ! " + std::string(text));
    if (first_failure_.empty()) first_failure_ = text;
  }
  bool failed() const { return !first_failure_.empty(); }
  const std::string& first_failure() const { return first_failure_; }

  // The exit statuses of --check.
  static constexpr int kRecords = 0, kFails = 1, kDanger = 3;
  // The last line, and the exit status: kRecords when the run recorded the call and wrote the
  // bulletin with no danger named, kDanger when it did despite one (the first named), kFails
  // when it did not, saying why after the first cause found before it. call_recorded: the
  // run recorded the call all the same and only the bulletin failed.
  int Verdict(bool recorded, std::string_view why, bool call_recorded = false) {
    if (!recorded) {
      Line(std::string(call_recorded
                           ? "The run would record the call but not rewrite the bulletin: "
                           : "The run would not record the call and rewrite the bulletin: ") +
           (first_cause_.empty() ? std::string(why) : first_cause_ + "; so " + std::string(why)));
      return kFails;
    }
    if (!first_danger_.empty()) {
      Line("The run would record the call and rewrite the bulletin, but with a danger: " +
           first_danger_);
      return kDanger;
    }
    Line("The run would record the call and rewrite the bulletin.");
    return kRecords;
  }

 private:
  std::string* out_;
  std::string first_failure_, first_danger_, first_cause_;
};

// A path as the sysop reads it: this system's spelling, and for a relative one the folder it
// is relative to.
std::string Named(const std::string& path);

// A file's permission bits (the set-group-ID and sticky bits with them) as four octal digits:
// 0644, 2775.
std::string ModeText(uint32_t mode);

// A day as the board writes it, mm-dd-yy; a stored day number that is no date says so.
std::string Day(int16_t number);

// Bytes as a sysop can read them: control bytes as \r, \n, \t or \xNN.
std::string Visible(std::string_view text);

// A text from the board's files as the sysop's terminal shows it: control bytes written out,
// the PC character set's other bytes as their characters.
std::string Shown(std::string_view text);

// What stands at a path, in a few words: missing, a directory, a file of its size; with write,
// whether this user can write it and who owns it.
std::string Describe(FileSystem& files, const std::string& path, bool write);

// Bytes above 0x7F that all form UTF-8 sequences, at least one of them: a file an editor
// saved as UTF-8, which the board shows as code page 437.
bool LooksLikeUtf8(std::string_view bytes);

}  // namespace trovex::check

#endif  // TROVEX_APP_CHECK_REPORT_H_
