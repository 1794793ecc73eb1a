#include "callerlog/call_parser.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "calldb/day_number.h"
#include "callerlog/log_line.h"
#include "callerlog/log_reader.h"
#include "platform/file.h"
#include "textio/text.h"

namespace trovex {

namespace {

// Columns `first` to `last` (from 1) of a line.
std::string_view Columns(std::string_view line, int first, int last) {
  if (last < first) return {};
  return line.substr(first - 1, last - first + 1);
}

// A Security text whose value is 0: blanks, "Ukn", "Den", "Exd", a zero, or anything that
// does not begin (after spaces) with a non-zero number.
bool SecurityIsZero(const CallRecord& r) { return TextToInt(r.Security.Text()) == 0; }

void SetNoCall(CallRecord* r) { r->CallerName.Put("*"); }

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

LogOutcome ParseLastCall(FileSystem& files, const std::string& caller_log_path,
                         int32_t start_record, int16_t node, CallRecord* record) {
  // With start record 0 nothing is opened: there is no call to look for.
  if (start_record <= 0) return ParseLastCall(nullptr, start_record, node, record);
  OpenedLog opened = OpenCallerLog(files, caller_log_path);
  if (opened.file == nullptr) {
    ParseLastCall(nullptr, 0, node, record);
    return opened.outcome;
  }
  return ParseLastCall(opened.file.get(), start_record, node, record);
}

LogOutcome ParseLastCall(File* log_file, int32_t start_record, int16_t node, CallRecord* record) {
  // Read forward from the start record, to whatever end the file has when the reading gets
  // there.
  LogReader log(log_file);
  return ParseLastCall(log, start_record, node, record);
}

LogOutcome ParseLastCall(LogReader& log, int32_t start_record, int16_t node, CallRecord* record) {
  CallRecord& r = *record;
  const int16_t calls = r.Calls;
  r = CallRecord();
  r.Calls = calls;
  SetNoCall(&r);
  // With start record 0 nothing is read: there is no call to look for.
  if (start_record <= 0) return {};

  auto failure = [&] { return LogOutcome{true, log.FailureReason()}; };
  int64_t next = start_record;
  std::string_view line;
  do {
    line = log.Line(next++);
    if (line.empty()) return log.failed() ? failure() : LogOutcome{};
  } while (line[0] == '*' || !IsFirstLine(line));

  r.Flags.Put("...");
  r.CallDay = DateToDayNumber(Columns(line, 1, 8));
  r.LoginTime = TimeToSeconds(std::string(Columns(line, 11, 15)) + ":00");
  if (!TakeNameAndSpeed(line, node, &r)) {
    SetNoCall(&r);
    return {};
  }

  while (!(line = log.Line(next++)).empty() && !HasFrom(line, "Off Normally", 1)) {
    if (!IsSkippedEventLine(line)) CountEvents(line, &r);
  }
  if (log.failed()) {
    SetNoCall(&r);
    return failure();
  }
  return {};
}

}  // namespace trovex
