#include "bulletin/bulletin_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bulletin/display_file.h"
#include "bulletin/recent_callers.h"
#include "calldb/day_number.h"
#include "calldb/export_file_name.h"
#include "calldb/export_note.h"
#include "calldb/failure_log.h"
#include "config/version.h"
#include "platform/file.h"
#include "textio/file_replacement.h"
#include "textio/read_block.h"
#include "textio/record_file.h"
#include "textio/settled_read.h"
#include "textio/shared_open.h"
#include "textio/text_file.h"

namespace trovex {

namespace {

// Box drawing in code page 437.
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9',
               kHorizontal = '\xC4', kVertical = '\xB3', kLeftTee = '\xC3', kRightTee = '\xB4';

constexpr const char* kTitle =
    "Caller Name           # Calls      Time   Baud Sec Upl Dwn Msg Pag Tme Flg ";

std::string EdgedRule(char left, char right) {
  return "@X08" + std::string(1, left) + std::string(76, kHorizontal) + std::string(1, right);
}

}  // namespace

namespace {

constexpr size_t kNumberCellWidth = 4, kBaudCellWidth = 6;

// The number cell at out: a sign position and the digits, or "%" and the last three. Gives
// the end of its kNumberCellWidth characters.
char* PutNumberCell(int16_t value, char* out) {
  char text[8];
  text[0] = value < 0 ? '-' : ' ';
  char* end = std::to_chars(text + 1, text + sizeof text, std::abs(static_cast<int>(value))).ptr;
  const auto n = static_cast<size_t>(end - text);
  if (n > kNumberCellWidth) {
    out[0] = '%';
    std::memcpy(out + 1, end - 3, 3);
  } else {
    std::memset(out, ' ', kNumberCellWidth - n);
    std::memcpy(out + kNumberCellWidth - n, text, n);
  }
  return out + kNumberCellWidth;
}

// The baud cell at out: the field's text without blanks, right-aligned. Gives the end of its
// kBaudCellWidth characters; a field no wider than the cell always fits.
template <size_t N>
char* PutBaudCell(const FixedField<N>& baud, char* out) {
  static_assert(N <= kBaudCellWidth, "the speed's field fits its cell");
  const std::string_view text = TrimBlanks(baud.Text());
  std::memset(out, ' ', kBaudCellWidth - text.size());
  std::memcpy(out + kBaudCellWidth - text.size(), text.data(), text.size());
  return out + kBaudCellWidth;
}

// A fixed-width field at out, all its bytes.
template <size_t N>
char* PutField(const FixedField<N>& field, char* out) {
  std::memcpy(out, field.Text().data(), N);
  return out + N;
}

// A text of at most kMost bytes at out: a longer one is cut there.
template <size_t kMost>
char* PutAtMost(std::string_view text, char* out) {
  const size_t n = std::min(text.size(), kMost);
  std::memcpy(out, text.data(), n);
  return out + n;
}

}  // namespace

std::string FormatNumberCell(int16_t value) {
  char cell[kNumberCellWidth];
  return std::string(cell, PutNumberCell(value, cell));
}

std::string FormatBaudCell(const FixedField<6>& baud) {
  char cell[kBaudCellWidth];
  return std::string(cell, PutBaudCell(baud, cell));
}

std::optional<int64_t> CopyHeaderLines(File* header,
                                       const std::function<void(std::string_view)>& out) {
  int64_t lines = 0;
  const bool read = ForEachTextLine(header, out, [&] {
    out("\r\n");
    ++lines;
    return true;
  });
  if (!read) return std::nullopt;
  return lines;
}

bool HeaderIsBulletin(FileSystem& files, const Settings& settings, const FileLook& bulletin) {
  return !settings.HeaderPath.empty() && (settings.HeaderPath == settings.BulletinPath ||
                                          files.IsFile(bulletin, settings.HeaderPath));
}

namespace {

static_assert(sizeof(RowCells) == 52, "a row's cells hold no padding");

RowCells CellsOf(const CallRecord& r) {
  return {.CallerName = r.CallerName,
          .Baud = r.Baud,
          .Flags = r.Flags,
          .Calls = r.Calls,
          .Security = TextToInt(r.Security.Text()),
          .Uploads = r.Uploads,
          .Downloads = r.Downloads,
          .Messages = r.Messages,
          .Pages = r.Pages,
          .Minutes = r.Minutes,
          .LoginTime = r.LoginTime};
}

// A row's colour codes and frame, in the order the row puts them.
constexpr std::string_view kRowOpen = "@X08\xB3 @X0F", kCallsCode = "@X0C", kTimeCode = "     @X0C",
                           kBaudCode = " @X0A", kFlagsCode = " @X0E", kRowClose = " @X08\xB3";
// The counters' codes, one before each counter's cell: security, uploads, downloads,
// messages, pages, minutes.
constexpr std::string_view kCounterCodes[] = {"@X0E", "@X0F", "@X0A", "@X0E", "@X0F", "@X0A"};
constexpr size_t kTimeWidth = 5;  // hh:mm of the login time

// The bytes a fixed-width field puts: all of them.
template <typename Field>
constexpr size_t kFieldWidth = 0;
template <size_t N>
constexpr size_t kFieldWidth<FixedField<N>> = N;

constexpr size_t CounterCodesWidth() {
  size_t width = 0;
  for (std::string_view code : kCounterCodes) width += code.size();
  return width;
}

// The most bytes a row can take: each of the pieces AppendCallerRow puts, at its widest, in
// the row's order. Every piece it puts has its width here (a code or the frame by its
// length, a cell by its fixed width, the time cut to kTimeWidth), so the row never passes it.
constexpr size_t kWidestRow = kRowOpen.size() + kFieldWidth<decltype(RowCells::CallerName)> +
                              kCallsCode.size() + kNumberCellWidth + kTimeCode.size() + kTimeWidth +
                              kBaudCode.size() + kBaudCellWidth + CounterCodesWidth() +
                              std::size(kCounterCodes) * kNumberCellWidth + kFlagsCode.size() +
                              kFieldWidth<decltype(RowCells::Flags)> + kRowClose.size();

// A code or the frame at out: one of the texts above, whose lengths kWidestRow counts.
char* Put(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Built in a buffer on the stack, of the widest row's size: a bulletin of every caller has
// tens of thousands of rows. The name is the caller's own text: no "@" of it may begin a code
// of the host, with what follows it on the row either.
void AppendCallerRow(const RowCells& r, std::string* out) {
  char row[kWidestRow];
  const std::string time = SecondsToTime(r.LoginTime);
  char* const name = Put(kRowOpen, row);
  char* p = PutField(r.CallerName, name);
  char* const name_end = p;
  p = PutNumberCell(r.Calls, Put(kCallsCode, p));
  p = PutAtMost<kTimeWidth>(time, Put(kTimeCode, p));
  p = PutBaudCell(r.Baud, Put(kBaudCode, p));
  const int16_t counters[] = {r.Security, r.Uploads, r.Downloads, r.Messages, r.Pages, r.Minutes};
  static_assert(std::extent_v<decltype(counters)> == std::size(kCounterCodes));
  for (size_t k = 0; k < std::size(counters); ++k) {
    p = PutNumberCell(counters[k], Put(kCounterCodes[k], p));
  }
  p = Put(kRowClose, PutField(r.Flags, Put(kFlagsCode, p)));
  DisarmHostCodes(name, static_cast<size_t>(name_end - name),
                  std::string_view(name_end, static_cast<size_t>(p - name_end)));
  out->append(row, p - row);
}

}  // namespace

std::string CallerRow(const CallRecord& r) {
  std::string row;
  AppendCallerRow(CellsOf(r), &row);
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

std::string Rule(FrameRule rule) {
  switch (rule) {
    case FrameRule::kTop:
      return EdgedRule(kTopLeft, kTopRight);
    case FrameRule::kSeparator:
      return EdgedRule(kLeftTee, kRightTee);
    case FrameRule::kBottom:
      break;
  }
  return EdgedRule(kBottomLeft, kBottomRight);
}

std::vector<std::string> TableTop() {
  return {
      Rule(FrameRule::kTop),
      "@X08" + std::string(1, kVertical) + " @X0F" + kTitle + "@X08" + std::string(1, kVertical),
      Rule(FrameRule::kSeparator)};
}

std::vector<std::string> TableBottom(const CallTotals& totals) {
  return {"@X08" + std::string(1, kLeftTee) + std::string(35, kHorizontal) + "@X0F Totals @X08" +
              std::string(33, kHorizontal) + std::string(1, kRightTee),
          TotalsLine(totals), Rule(FrameRule::kBottom), "@X0E" + std::string(kBanner)};
}

namespace {

// The row of each record up to the last one listed (-1 for a record not listed), made from
// the listed record numbers in the rows' order, which go once it is made. A row's place in
// 32 bits: a listing of every caller has a row for each record, and record numbers are 32-bit.
std::vector<int32_t> RowsOfRecords(std::vector<int32_t> numbers) {
  const int32_t last = numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end());
  std::vector<int32_t> rows(last, -1);
  for (size_t k = 0; k < numbers.size(); ++k) rows[numbers[k] - 1] = static_cast<int32_t>(k);
  return rows;
}

// Leaves out the rows of the records that the file no longer held when they were read (it
// ended early), every one from the record of index from (0-based) on: no row is shown from a
// stale buffer.
void LeaveOutRecordsFrom(const std::vector<int32_t>& row_of, size_t from, BulletinRows* rows) {
  std::vector<bool> gone(rows->size(), false);
  for (size_t r = from; r < row_of.size(); ++r) {
    if (row_of[r] >= 0) gone[row_of[r]] = true;
  }
  size_t kept = 0;
  for (size_t k = 0; k < rows->size(); ++k) {
    if (!gone[k]) (*rows)[kept++] = (*rows)[k];
  }
  rows->resize(kept);
}

// Reads the records of numbers (record numbers, in the rows' order) into out, each straight
// into its row. A record that the file no longer holds is left out.
// The records are taken in file order, a block of the file read only when it holds one of
// them, so a listing costs a pass over the file whatever the order of the rows.
bool ReadListedRecords(const RecordSource& database, std::vector<int32_t> numbers,
                       BulletinRows* out) {
  const size_t n = numbers.size();
  const std::vector<int32_t> row_of = RowsOfRecords(std::move(numbers));
  out->assign(n, RowCells{});
  // A block reaches no further than the last record it is read for, so the read ends where
  // the rows end, not at the end of the file.
  constexpr int64_t kBlockBytes = 64 * 1024;
  const int64_t end = static_cast<int64_t>(row_of.size()) * kCallRecordSize;
  ReadBlock block;
  int64_t first = 0, got = 0;
  for (size_t r = 0; r < row_of.size(); ++r) {
    if (row_of[r] < 0) continue;
    const int64_t offset = static_cast<int64_t>(r) * kCallRecordSize;
    if (offset + kCallRecordSize > first + got) {
      first = offset;
      const int64_t want = std::min(kBlockBytes, end - first);
      const std::optional<int64_t> read = database.ReadAt(first, block.Room(want), want);
      if (!read) return false;
      got = *read;
      // The file ends before this record now: it is gone, and every later one with it.
      if (got < kCallRecordSize) {
        LeaveOutRecordsFrom(row_of, r, out);
        return true;
      }
    }
    (*out)[row_of[r]] = CellsOf(DecodeCallRecord(block.data() + (offset - first)));
  }
  return true;
}

// The header section: "@CLS@" without a header file, the header file's lines, or nothing.
// The file is copied as it is read, a block at a time, so it may be of any length; a copy
// that the file changed under is no whole one.
struct HeaderSource {
  bool clear_screen = false;
  File* file = nullptr;
  FileState state{};  // the file's state as it settled before the copy
};

// The whole bulletin, handed to out a piece at a time. False when the header could not be
// read whole.
template <typename Out>
bool ComposeBulletin(const HeaderSource& header, const BulletinRows& rows, const CallTotals& totals,
                     Out&& out) {
  std::string line;
  auto put = [&](std::string_view text) {
    line.assign(text);
    line += "\r\n";
    out(line);
  };
  if (header.clear_screen) put("@CLS@");
  if (header.file != nullptr &&
      (!CopyHeaderLines(header.file, out) || !StillSettled(*header.file, header.state))) {
    return false;
  }
  for (const std::string& text : TableTop()) put(text);
  for (const RowCells& row : rows) {
    line.clear();
    AppendCallerRow(row, &line);
    line += "\r\n";
    out(line);
  }
  for (const std::string& text : TableBottom(totals)) put(text);
  return true;
}

}  // namespace

std::optional<BulletinRows> ListBulletinRows(const RecordSource& database,
                                             const Settings& settings) {
  // Every caller is as many as there are: the selection lowers n to the records it counts.
  int32_t n = settings.ListAll ? std::numeric_limits<int32_t>::max() : settings.CallersToList;
  std::optional<std::vector<int32_t>> recent = SelectRecentCallers(database, &n);
  if (!recent) return std::nullopt;
  BulletinRows rows;
  if (!ReadListedRecords(database, std::move(*recent), &rows)) return std::nullopt;
  return rows;
}

namespace {

// The export files and the note are named by the day, so they are known by the form of their
// names: mm-dd-yy.CDF and QUILMA.JNL.
bool IsExportOrNoteName(const std::string& name) {
  return IsExportFileName(name) || name == kExportNoteName;
}

// Whether the file a link leads to is one of the exports or the note in the work directory;
// a work directory that cannot be listed could hold it.
bool LeadsToAnExport(FileSystem& files, const FileLook& link, const std::string& work) {
  const std::optional<std::vector<std::string>> names = files.FileNames(work);
  if (!names) return true;
  return std::any_of(names->begin(), names->end(), [&](const std::string& name) {
    return IsExportOrNoteName(name) && files.IsFile(link, work + name);
  });
}

}  // namespace

bool BulletinIsKeptFile(FileSystem& files, const Settings& settings, const FileLook& look) {
  const std::string& bulletin = settings.BulletinPath;
  for (const std::string* kept : {&settings.ConfigPath, &settings.CallerLogPath,
                                  &settings.ExclusionListPath, &settings.DatabasePath}) {
    if (!kept->empty() && (*kept == bulletin || files.IsFile(look, *kept))) return true;
  }
  // An export or the note by its name in the work directory, however the folder is spelled.
  const std::string folder = FolderOf(bulletin);
  const std::string name = bulletin.substr(folder.empty() ? 0 : folder.size() + 1);
  const std::string& work = settings.WorkDirectory;
  if (IsExportOrNoteName(name) && (folder + "\\" == work || folder + "/" == work ||
                                   files.SameFile(folder.empty() ? "." : folder, work))) {
    return true;
  }
  // Or by a link of another name, which the bulletin's writes would follow to its end.
  return look.link && LeadsToAnExport(files, look, work);
}

// The new bulletin's name beside the old one while it is written, fixed so that one a killed
// run left is found again.
constexpr const char* kNewBulletinSuffix = ".NEW";

namespace {

// The header section's source, the header file opened into *opened once it has settled, where
// there is one to copy; nullopt when it cannot be opened or kept changing, *why then saying
// why.
std::optional<HeaderSource> OpenHeader(const Env& env, const Settings& settings,
                                       const FileLook& bulletin, SettledRead* opened,
                                       std::string* why) {
  HeaderSource header{.clear_screen = !settings.HeaderPresent};
  if (settings.HeaderPresent && !HeaderIsBulletin(env.files, settings, bulletin)) {
    *opened = ReadSettled(env, settings.HeaderPath, {});
    if (opened->outcome != SettledOutcome::kRead) {
      *why = FileFailure(settings.HeaderPath, opened->outcome == SettledOutcome::kNotOpened
                                                  ? opened->opened.reason
                                                  : opened->reason);
      return std::nullopt;
    }
    header.file = opened->opened.file.get();
    header.state = opened->state;
  }
  return header;
}

// Writes the bulletin that this run holds (held) whole: beside it, renamed over it, where a
// held file can be renamed over, else in place under the hold. *why gets a failure's reason.
BulletinOutcome WriteHeldBulletin(FileSystem& files, const Settings& settings, File* held,
                                  const HeaderSource& header, const BulletinRows& rows,
                                  const CallTotals& totals, std::string* why) {
  const std::string& path = settings.BulletinPath;
  // Either sink (the held file written in place, or its replacement) takes the same bytes.
  auto compose = [&](auto& sink) {
    const bool whole =
        ComposeBulletin(header, rows, totals, [&](std::string_view bytes) { sink.Add(bytes); });
    // The rows are read before; only the header's copy can fail here.
    if (!whole) *why = FileFailure(settings.HeaderPath, "could not be read whole, or changed");
    return whole;
  };
  auto finish = [&](auto& sink) {
    if (sink.Finish()) return BulletinOutcome::kWritten;
    *why = sink.FailureReason();
    return BulletinOutcome::kNotWritten;
  };
  // Where a file can be renamed over while held, the new bulletin is written beside the old
  // one and takes its place whole, so that a kill or a power cut at any moment leaves callers
  // the old bulletin or the new, never a cut one.
  if (files.ReplacesOpenFiles()) {
    // The old bulletin is what a power cut may bring back, unless there is none to bring: an
    // empty one (a board's first, just made) would come back empty, so the new one is kept.
    const Kept kept = held->Length().value_or(0) > 0 ? Kept::kOldOrNew : Kept::kNew;
    FileReplacement replacement(files, path, kNewBulletinSuffix, kept);
    if (replacement.ok()) {
      return compose(replacement) ? finish(replacement) : BulletinOutcome::kNotRead;
    }
  } else {
    // A new bulletin that a run killed while writing it left beside this one, or that a node
    // replacing the bulletin whole left there, goes under this hold: no later run here takes
    // it again. What it was does not touch this bulletin, nor does a removal that fails.
    files.Remove(path + kNewBulletinSuffix);
  }
  // In place under the hold: where a held file cannot be renamed over, and where no new file
  // can take its place (a group of the bulletin that this user cannot give, a folder it may
  // not make files in), rather than leave it stale on every call. A bulletin that a failed
  // read of the header or the rows cut short would be shown to callers: it is composed whole
  // first, and the held file is written only once every byte of it is known.
  struct {
    std::string bytes;
    void Add(std::string_view more) { bytes.append(more); }
  } composed;
  if (!compose(composed)) return BulletinOutcome::kNotRead;
  BlockWriter in_place(held);
  in_place.Add(composed.bytes);
  const BulletinOutcome outcome = finish(in_place);
  if (outcome != BulletinOutcome::kWritten) *why = FileFailure(path, *why);
  return outcome;
}

}  // namespace

BulletinOutcome WriteBulletin(const Env& env, const Settings& settings,
                              const std::optional<BulletinRows>& rows, const CallTotals& totals,
                              const RowsAgain& again, std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  const auto failed = [&](BulletinOutcome outcome, const std::string& path,
                          const std::string& what) {
    *why = FileFailure(path, what);
    return outcome;
  };
  const std::string& path = settings.BulletinPath;
  FileSystem& files = env.files;
  // The bulletin is looked at once, and each kept file and the header compared with that look.
  const FileLook bulletin = files.Look(path);
  if (BulletinIsKeptFile(files, settings, bulletin)) {
    return failed(BulletinOutcome::kKeptFile, path, "names a file the run reads or keeps");
  }
  if (!rows) {
    return failed(BulletinOutcome::kNotRead, settings.DatabasePath, "could not be read whole");
  }
  // The header is opened first, held shared while the bulletin is waited for: a header that
  // its writer is still rewriting is waited for with nothing else held, and one that will
  // not settle keeps the old bulletin before any is touched.
  SettledRead header_file;
  const std::optional<HeaderSource> header =
      OpenHeader(env, settings, bulletin, &header_file, why);
  if (!header) return BulletinOutcome::kNotRead;
  // The hold keeps the other nodes' rewrites in turn, and its retries let the host's display
  // of the old bulletin finish. A board's first bulletin is made after an open that did not
  // find it, unless another node has made it since.
  bool waited = false;
  std::optional<Creation> made;
  OpenResult held =
      OpenOrMakeWithRetries(env, path, Access::kWrite, Share::kDenyAll, &made, &waited);
  if (held.file == nullptr) {
    return failed(IsRetryable(held.failure) ? BulletinOutcome::kHeld : BulletinOutcome::kNotOpened,
                  path, WhyNotOpened(held));
  }
  // While this run waited, another node may have recorded its call and written the bulletin:
  // written now with the rows read before, the last bulletin would miss that call until the
  // next one. They are read again, where that waits for nothing.
  BulletinRows newer_rows;
  CallTotals newer_totals;
  const bool newer = waited && again && again(&newer_rows, &newer_totals);
  const BulletinOutcome outcome =
      WriteHeldBulletin(files, settings, held.file.get(), *header, newer ? newer_rows : *rows,
                        newer ? newer_totals : totals, why);
  // A board's first bulletin, made by this run and left empty because the header or the rows
  // could not be read, goes again: the host would show its callers an empty bulletin. Nothing
  // was written anywhere then, and under the hold no other node has written it. Where an open
  // file cannot be renamed over, it cannot be removed under the hold either, and stays.
  if (outcome == BulletinOutcome::kNotRead && made == Creation::kMade &&
      files.ReplacesOpenFiles() && held.file->Length() == 0) {
    files.Remove(path);
  }
  return outcome;
}

}  // namespace trovex
