#include "history/export_history.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calldb/export_line.h"
#include "calldb/export_file_name.h"
#include "textio/line_cutter.h"
#include "textio/read_block.h"
#include "textio/text.h"

namespace trovex {

namespace {

// Days since 01-01-1970 of a date of the proleptic Gregorian calendar (Howard Hinnant's
// days_from_civil).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

const int64_t kEpoch = DaysFromCivil(1980, 1, 1);

bool Digits(std::string_view text, int* value) {
  return std::from_chars(text.data(), text.data() + text.size(), *value).ptr ==
             text.data() + text.size() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<int32_t> HistoryDay(std::string_view text) {
  int month, day, year;
  if (text.size() != 8 || text[2] != '-' || text[5] != '-' || !Digits(text.substr(0, 2), &month) ||
      !Digits(text.substr(3, 2), &day) || !Digits(text.substr(6, 2), &year) || month < 1 ||
      month > 12 || day < 1) {
    return std::nullopt;
  }
  year += year < 80 ? 2000 : 1900;
  const int64_t days = DaysFromCivil(year, month, day);
  // A day past its month's end (02-30) would be a day of the next month.
  if (days >= DaysFromCivil(year + (month == 12), month % 12 + 1, 1)) return std::nullopt;
  return static_cast<int32_t>(days - kEpoch);
}

std::string HistoryDayText(int32_t day) {
  // Hinnant's civil_from_days.
  const int64_t z = day + kEpoch + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%02d", m, d, static_cast<int>(y % 100));
  return text;
}

namespace {

// One export file's lines, taken one at a time, added into its day and the day's callers: a
// name that first comes into the callers is a distinct caller of the day.
class ExportLines {
 public:
  ExportLines(DaySummary* day, std::map<std::string, CallerTotals>* callers, int64_t* skipped)
      : day_(day), callers_(callers), skipped_(skipped) {
    day_->exported = true;
  }
  ExportLines(const ExportLines&) = delete;
  ExportLines& operator=(const ExportLines&) = delete;

  void Add(std::string_view line);
  // A line that does not parse, and too long to look at.
  void Skip() { ++*skipped_; }

 private:
  DaySummary* day_;
  std::map<std::string, CallerTotals>* callers_;
  int64_t* skipped_;
  int64_t block_calls_ = 0, block_minutes_ = 0;
};

void ExportLines::Add(std::string_view line) {
  if (line.empty()) return;
  const ExportLineRead read = ReadExportLine(line);
  if (read.kind == ExportLineRead::Kind::kTotals) {
    // Calls and minutes as the lines of its block add up, each wrapped at 16 bits.
    if (read.totals.totals.TotalCalls != static_cast<int16_t>(block_calls_) ||
        read.totals.totals.TotalMinutes != static_cast<int16_t>(block_minutes_)) {
      day_->disagrees = true;
    }
    block_calls_ = block_minutes_ = 0;
    return;
  }
  if (read.kind != ExportLineRead::Kind::kRecord || !HistoryDay(read.record.day)) {
    ++*skipped_;
    return;
  }
  const ExportedRecord& r = read.record;
  if (r.calls < 0 || r.uploads < 0 || r.downloads < 0 || r.messages < 0 || r.pages < 0 ||
      r.minutes < 0) {
    day_->wrapped = true;
  }
  day_->calls += r.calls;
  day_->minutes += r.minutes;
  day_->uploads += r.uploads;
  day_->downloads += r.downloads;
  day_->messages += r.messages;
  if (r.carrier_lost) ++day_->lost_carriers;
  if (r.new_user) ++day_->new_users;
  block_calls_ += r.calls;
  block_minutes_ += r.minutes;
  const auto [it, first] = callers_->try_emplace(r.name);
  if (first) ++day_->callers;
  CallerTotals& c = it->second;
  c.name = r.name;
  c.calls += r.calls;
  c.minutes += r.minutes;
  c.uploads += r.uploads;
}

// Takes an export's bytes as they come, a block at a time, cut into lines by the export's
// rules (kExportLines), each into the day. A line longer than kLongestLine, far beyond any
// the rollover writes, is counted as a line that does not parse without being kept, so
// memory stays at a block however the file is made.
class ExportSplitter : private LineSink {
 public:
  explicit ExportSplitter(ExportLines* lines) : lines_(lines) {}

  void Take(std::string_view bytes) { cutter_.Take(bytes, *this); }
  void End() {
    file_ended_ = true;
    cutter_.End(*this);
  }

 private:
  static constexpr size_t kLongestLine = 64 * 1024;

  void Bytes(std::string_view bytes) override {
    if (overlong_) return;
    overlong_ = line_.size() + bytes.size() > kLongestLine;
    if (overlong_) {
      line_.clear();
    } else {
      line_.append(bytes);
    }
  }

  bool LineEnd() override {
    // The bound takes in a line's bytes up to the LF that ends it, its CR among them.
    if (!file_ended_) Bytes("\r");
    if (overlong_) {
      lines_->Skip();
    } else {
      if (!file_ended_) line_.pop_back();
      lines_->Add(line_);
    }
    line_.clear();
    overlong_ = false;
    return true;
  }

  ExportLines* lines_;
  LineCutter cutter_{kExportLines};
  std::string line_;
  bool overlong_ = false;
  bool file_ended_ = false;
};

}  // namespace

void AddExport(std::string_view bytes, DaySummary* day,
               std::map<std::string, CallerTotals>* callers, int64_t* skipped_lines) {
  ExportLines lines(day, callers, skipped_lines);
  ExportSplitter splitter(&lines);
  splitter.Take(bytes);
  splitter.End();
}

std::optional<History> ReadHistory(FileSystem& files, const std::string& work_directory, int days) {
  const std::optional<std::vector<std::string>> names = files.FileNames(work_directory);
  if (!names) return std::nullopt;
  History history;
  std::map<int32_t, std::string> exports;  // day, file name
  for (const std::string& name : *names) {
    if (!IsExportFileName(name)) continue;
    if (const std::optional<int32_t> day = HistoryDay(name.substr(0, 8))) exports[*day] = name;
  }
  if (exports.empty() || days <= 0) return history;
  std::string folder = work_directory;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  const std::optional<std::vector<FailureEntry>> failures = ReadFailures(files, folder);
  history.failures_unread = !failures;
  int32_t last = exports.rbegin()->first;
  for (const FailureEntry& entry : failures.value_or(std::vector<FailureEntry>{})) {
    if (const std::optional<int32_t> day = FailureDay(entry)) last = std::max(last, *day);
  }
  const int32_t first = std::max(last - days + 1, exports.begin()->first);
  // A new board's period begins at its first export, not with days before it had any.
  for (int32_t day = first; day <= last; ++day) {
    DaySummary summary;
    summary.day = day;
    if (auto it = exports.find(day); it != exports.end()) {
      // Read a block at a time: memory follows the callers, not the size of the files.
      // A read that fails is no end of the file: the day is shown as unread, never with the
      // figures of a part. Its callers go into the period's only once it was read whole.
      OpenResult opened =
          files.Open(folder + it->second, Access::kRead, Share::kDenyWriteYielding);
      std::map<std::string, CallerTotals> callers;
      int64_t skipped = 0;
      summary.unread = opened.file == nullptr;
      if (opened.file != nullptr) {
        constexpr int64_t kBlockBytes = 64 * 1024;
        ExportLines lines(&summary, &callers, &skipped);
        ExportSplitter splitter(&lines);
        ReadBlock block;
        int64_t offset = 0;
        for (;;) {
          const std::optional<int64_t> got =
              opened.file->ReadAt(offset, block.Room(kBlockBytes), kBlockBytes);
          if (!got) summary.unread = true;
          if (!got || *got == 0) break;
          splitter.Take(std::string_view(block.data(), *got));
          offset += *got;
        }
        splitter.End();
        summary.empty = offset == 0;
      }
      if (summary.unread) {
        summary = DaySummary{.day = day, .exported = true, .unread = true};
      } else {
        history.skipped_lines += skipped;
        for (auto& [name, totals] : callers) {
          CallerTotals& all = history.callers[name];
          all.name = name;
          all.calls += totals.calls;
          all.minutes += totals.minutes;
          all.uploads += totals.uploads;
        }
      }
    }
    history.days.push_back(summary);
  }
  for (const FailureEntry& entry : failures.value_or(std::vector<FailureEntry>{})) {
    const std::optional<int32_t> day = FailureDay(entry);
    if (!day || *day < first || *day > last) continue;
    history.failures.push_back(entry);
    if (CallNotRecorded(entry)) ++history.days[*day - first].not_recorded;
  }
  return history;
}

std::optional<int32_t> FailureDay(const FailureEntry& entry) {
  const std::string& dated = entry.login != "-" ? entry.login : entry.when;
  return HistoryDay(std::string_view(dated).substr(0, 8));
}

std::vector<CallerTotals> TopCallers(const History& history, int64_t CallerTotals::*by, int k) {
  std::vector<CallerTotals> all;
  for (const auto& [name, totals] : history.callers) {
    if (totals.*by > 0) all.push_back(totals);
  }
  std::stable_sort(all.begin(), all.end(),
                   [by](const CallerTotals& a, const CallerTotals& b) { return a.*by > b.*by; });
  if (static_cast<int>(all.size()) > k) all.resize(std::max(k, 0));
  return all;
}

}  // namespace trovex
