#include "callerlog/call_parser.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "calldb/day_number.h"
#include "callerlog/log_line.h"
#include "platform/file.h"
#include "textio/text.h"

namespace trovex {

namespace {

// Reads the log forward, one line per read, to whatever end the file has when it gets there.
class LogReader {
 public:
  LogReader(File* log, int32_t start_record)
      : log_(log), next_(start_record <= 0 ? -1 : static_cast<int64_t>(start_record - 1)) {}

  // False at the end of the file (fewer than 64 bytes left) or on a failed read.
  bool Next(std::string_view* line) {
    if (log_ == nullptr || next_ < 0) return false;
    if (log_->ReadAt(next_ * kLogLineSize, buf_, kLogLineSize) != kLogLineSize) return false;
    ++next_;
    *line = std::string_view(buf_, kLogLineSize);
    return true;
  }

 private:
  File* log_;
  int64_t next_;  // 0-based number of the next line; -1 when nothing is to be read
  char buf_[kLogLineSize];
};

// Columns `first` to `last` (from 1) of a line.
std::string_view Columns(std::string_view line, int first, int last) {
  if (last < first) return {};
  return line.substr(first - 1, last - first + 1);
}

// A Security text whose value is 0: blanks, "Ukn", "Den", "Exd", a zero, or anything that
// does not begin (after spaces) with a non-zero number.
bool SecurityIsZero(const CallRecord& r) { return TextToInt(r.Security.Text()) == 0; }

void SetNoCall(CallRecord* r) { r->CallerName.Put("*"); }

bool IsFirstLine(std::string_view line) { return line[2] == '-' && !HasFrom(line, "Off", 1); }

// The name and the speed of the first line; false when it holds no name.
bool TakeNameAndSpeed(std::string_view line, int16_t node, CallRecord* r) {
  int name_column;
  if (node == 0) {
    name_column = 17;
  } else if (node >= 1 && node <= 9) {
    name_column = 21;
  } else {
    return false;  // no layout for this node: no name is taken
  }
  // The "(" that ends the name, searched from the column before the name's first.
  int paren = FindFrom(line, "(", name_column - 1);
  if (paren == 0) return false;
  r->CallerName.Put(TrimBlanks(Columns(line, name_column, paren - 1)));
  if (TrimBlanks(r->CallerName.Text()).empty()) return false;
  int close = FindFrom(line, ")", paren);
  r->Baud.Put(Columns(line, paren + 1, close == 0 ? kLogLineSize : close - 1));
  if (HasFrom(line, "* NEW USER *", 1)) r->Flags[0] = 'N';
  return true;
}

bool IsSkippedEventLine(std::string_view line) {
  if (line[0] == '*') return true;
  if (line[6] == '(' && Columns(line, 7, 9) != "(U)" && Columns(line, 7, 9) != "(D)") return true;
  return HasFrom(line, "*** Packing", 7);
}

// The event tests, in their order; each adds at most 1 per line.
void CountEvents(std::string_view line, CallRecord* r) {
  if (HasFrom(line, "Sysop CHAT active", 7) || HasFrom(line, "Page", 7)) {
    r->Pages = Wrap16(r->Pages + 1);
  }
  if (HasFrom(line, "Caller Security", 7)) {
    r->Security.Put(Columns(line, 24, 26));
    if (SecurityIsZero(*r)) r->Security.Put("Ukn");
  }
  if (HasFrom(line, "(D)", 7) &&
      (HasFrom(line, "CPS=", 20) || (HasFrom(line, "Qmail", 1) && HasFrom(line, "Completed", 1)))) {
    r->Downloads = Wrap16(r->Downloads + 1);
  }
  if (HasFrom(line, "(U)", 7) && HasFrom(line, "CPS=", 20)) r->Uploads = Wrap16(r->Uploads + 1);
  if (HasFrom(line, "Message Left", 7) || HasFrom(line, "Comment Left", 7)) {
    r->Messages = Wrap16(r->Messages + 1);
  }
  if (HasFrom(line, "Minutes Used", 7)) r->Minutes = TextToInt(Columns(line, 20, 22));
  if (HasFrom(line, "Password Failure", 7)) r->Flags[1] = 'P';
  if (HasFrom(line, "Carrier Lost", 7)) r->Flags[2] = 'C';
  if (HasFrom(line, "Access Denied", 7)) {
    r->Flags[1] = 'A';
    r->Security.Put("Den");
  }
  if (SecurityIsZero(*r) && HasFrom(line, "Time Limit Exceeded", 7)) {
    r->Flags[1] = 'E';
    r->Security.Put("Exd");
  }
}

}  // namespace

void ParseLastCall(FileSystem& files, const std::string& caller_log_path, int32_t start_record,
                   int16_t node, CallRecord* record) {
  CallRecord& r = *record;
  const int16_t calls = r.Calls;
  r = CallRecord();
  r.Calls = calls;

  OpenResult opened = files.Open(caller_log_path, Access::kRead, Share::kDenyNone);
  LogReader log(opened.file.get(), start_record);
  std::string_view line;
  do {
    if (!log.Next(&line)) return SetNoCall(&r);
  } while (line[0] == '*' || !IsFirstLine(line));

  r.Flags.Put("...");
  r.CallDay = DateToDayNumber(Columns(line, 1, 8));
  r.LoginTime = TimeToSeconds(std::string(Columns(line, 11, 15)) + ":00");
  if (!TakeNameAndSpeed(line, node, &r)) return SetNoCall(&r);

  while (log.Next(&line) && !HasFrom(line, "Off Normally", 1)) {
    if (!IsSkippedEventLine(line)) CountEvents(line, &r);
  }
}

}  // namespace trovex
