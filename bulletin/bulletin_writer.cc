#include "bulletin/bulletin_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bulletin/recent_callers.h"
#include "calldb/day_number.h"
#include "config/version.h"
#include "platform/file.h"
#include "textio/record_file.h"
#include "textio/text_file.h"

namespace trovex {

namespace {

// Box drawing in code page 437.
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9',
               kHorizontal = '\xC4', kVertical = '\xB3', kLeftTee = '\xC3', kRightTee = '\xB4';

constexpr const char* kTitle =
    "Caller Name           # Calls      Time   Baud Sec Upl Dwn Msg Pag Tme Flg ";

std::string Rule(char left, char right) {
  return "@X08" + std::string(1, left) + std::string(76, kHorizontal) + std::string(1, right);
}

std::string RightAligned(std::string text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

namespace {

// The number cell at out; gives the end of its four characters.
char* PutNumberCell(int16_t value, char* out) {
  char text[8];
  text[0] = value < 0 ? '-' : ' ';
  char* end = std::to_chars(text + 1, text + sizeof text, std::abs(static_cast<int>(value))).ptr;
  const auto n = static_cast<size_t>(end - text);
  if (n > 4) {
    out[0] = '%';
    std::memcpy(out + 1, end - 3, 3);
  } else {
    std::memset(out, ' ', 4 - n);
    std::memcpy(out + 4 - n, text, n);
  }
  return out + 4;
}

char* Put(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

std::string FormatNumberCell(int16_t value) {
  char cell[4];
  PutNumberCell(value, cell);
  return std::string(cell, 4);
}

std::string FormatBaudCell(const FixedField<6>& baud) {
  return RightAligned(std::string(TrimBlanks(baud.Text())), 6);
}

std::vector<std::string> ReadHeaderLines(FileSystem& files, const std::string& path) {
  std::vector<std::string> lines;
  int16_t count = CountTextLines(files, path);
  if (count <= 0) return lines;
  OpenResult opened = files.Open(path, Access::kRead, Share::kDenyNone);
  LineReader reader(opened.file.get());
  // A line is held only when some byte of the file stands for it, so the line counted for a
  // Ctrl-Z after the last line end gives nothing.
  for (int i = 0; i < count && !reader.DataEnded(); ++i) lines.push_back(reader.ReadTextLine());
  return lines;
}

// Built in a fixed buffer: a bulletin of every caller has tens of thousands of rows.
void AppendCallerRow(const CallRecord& r, std::string* out) {
  constexpr size_t kRowBytes = 130;
  char row[kRowBytes];
  const std::string time = SecondsToTime(r.LoginTime);
  const std::string baud = FormatBaudCell(r.Baud);
  char* p = Put("@X08\xB3 @X0F", row);
  p = Put(r.CallerName.Text(), p);
  p = PutNumberCell(r.Calls, Put("@X0C", p));
  p = Put(std::string_view(time).substr(0, 5), Put("     @X0C", p));
  p = Put(baud, Put(" @X0A", p));
  const std::pair<std::string_view, int16_t> counters[] = {{"@X0E", TextToInt(r.Security.Text())},
                                                           {"@X0F", r.Uploads},
                                                           {"@X0A", r.Downloads},
                                                           {"@X0E", r.Messages},
                                                           {"@X0F", r.Pages},
                                                           {"@X0A", r.Minutes}};
  for (const auto& [code, value] : counters) p = PutNumberCell(value, Put(code, p));
  p = Put(" @X08\xB3", Put(r.Flags.Text(), Put(" @X0E", p)));
  out->append(row, p - row);
}

std::string CallerRow(const CallRecord& r) {
  std::string row;
  AppendCallerRow(r, &row);
  return row;
}

std::string TotalsLine(const CallTotals& t) {
  std::string line = "@X08" + std::string(1, kVertical) + "   ";
  const std::pair<const char*, int16_t> pieces[] = {
      {"Calls:", t.TotalCalls},    {"Upl:", t.TotalUploads}, {"Dwn:", t.TotalDownloads},
      {"Msg:", t.TotalMessages},   {"Tme:", t.TotalMinutes}, {"New:", t.NewUserCount},
      {"Car:", t.CarrierLostCount}};
  for (const auto& [label, value] : pieces) {
    line += std::string("@X0E") + label + "@X0A" + FormatNumberCell(value) + "  ";
  }
  return line + "@X08 " + std::string(1, kVertical);
}

std::vector<std::string> TableTop() {
  return {
      Rule(kTopLeft, kTopRight),
      "@X08" + std::string(1, kVertical) + " @X0F" + kTitle + "@X08" + std::string(1, kVertical),
      Rule(kLeftTee, kRightTee)};
}

std::vector<std::string> TableBottom(const CallTotals& totals) {
  return {"@X08" + std::string(1, kLeftTee) + std::string(35, kHorizontal) + "@X0F Totals @X08" +
              std::string(33, kHorizontal) + std::string(1, kRightTee),
          TotalsLine(totals), Rule(kBottomLeft, kBottomRight), "@X0E" + std::string(kBanner)};
}

BulletinOutcome WriteBulletin(const Env& env, const Settings& settings, const CallTotals& totals) {
  env.files.CreateEmpty(settings.BulletinPath);
  std::vector<std::string> header;
  if (settings.HeaderPresent)
    header = ReadHeaderLines(env.files, settings.HeaderPath);
  else
    header = {"@CLS@"};

  OpenResult db = env.files.Open(settings.DatabasePath, Access::kRead, Share::kDenyNone);
  const int64_t row_limit = RecordCount(db.file.get(), kCallRecordSize);
  if (row_limit < 0) return BulletinOutcome::kNotWritten;

  OpenResult bulletin =
      OpenWithRetries(env, settings.BulletinPath, Access::kWrite, Share::kDenyAll);
  if (bulletin.file == nullptr) {
    return IsRetryable(bulletin.failure) ? BulletinOutcome::kHeld : BulletinOutcome::kNotOpened;
  }
  std::string bytes;
  bytes.reserve(4096 + row_limit * 132);
  auto line = [&bytes](std::string_view text) {
    bytes += text;
    bytes += "\r\n";
  };
  for (const std::string& text : header) line(text);
  for (const std::string& text : TableTop()) line(text);

  int32_t n = settings.ListAll ? static_cast<int32_t>(row_limit) : settings.CallersToList;
  const std::vector<int32_t> recent = SelectRecentCallers(env.files, settings.DatabasePath, &n);
  const int64_t rows = std::min<int64_t>(n, row_limit);
  // Every row is read as it stands now, in one read of the records the rows can name.
  std::string records(rows > 0 ? row_limit * kCallRecordSize : 0, '\0');
  const int64_t got =
      db.file == nullptr || records.empty()
          ? 0
          : db.file->ReadAt(0, records.data(), static_cast<int64_t>(records.size()));
  if (got < 0) return BulletinOutcome::kNotWritten;
  for (int64_t k = 0; k < rows; ++k) {
    const int64_t offset = int64_t{recent[k] - 1} * kCallRecordSize;
    // A record another node has emptied away since the selection is left out, never
    // written from a stale buffer.
    if (offset + kCallRecordSize > got) continue;
    AppendCallerRow(DecodeCallRecord(records.data() + offset), &bytes);
    bytes += "\r\n";
  }
  for (const std::string& text : TableBottom(totals)) line(text);
  // The bulletin ends right after the footer, even when it could not be emptied beforehand.
  const auto size = static_cast<int64_t>(bytes.size());
  if (!bulletin.file->WriteAt(0, bytes.data(), size) || !bulletin.file->Truncate(size)) {
    return BulletinOutcome::kNotWritten;
  }
  return BulletinOutcome::kWritten;
}

}  // namespace trovex
