/*
 * Each failure becomes one tab-separated line, and the log is kept small by rewriting it in place.
 * FailureLine and ParseFailureLine are counterparts, so field order, separator and field count
 * have to change in both together. AppendFailure opens and measures the log, chooses between
 * adding at the end and starting over with the newest lines, then writes once, cuts if needed and
 * commits.
 */
#include "calldb/failure_log.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "textio/shared_open.h"
#include "textio/text_file.h"

namespace trovex {

namespace {

constexpr char kSeparator = '\t';
// Has to equal the number of fields listed in FailureLine, or ParseFailureLine refuses the log's
// own lines.
constexpr int kFields = 6;

// A field as the line holds it: never empty, and no byte in it that would end the field or
// the line.
std::string Field(std::string_view text) {
  if (text.empty()) return "-";
  std::string field(text);
  for (char& c : field) {
    // Without the cast, code page 437 bytes from 0x80 up would be negative where char is signed,
    // compare below 0x20 and be blanked.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return field;
}

// The whole file, up to a little more than the bound; nullopt when a read failed.
std::optional<std::string> ReadAll(File* file) {
  std::string bytes;
  char block[4096];
  for (;;) {
    const std::optional<int64_t> got =
        file->ReadAt(static_cast<int64_t>(bytes.size()), block, sizeof block);
    if (!got) return std::nullopt;
    if (*got == 0 || bytes.size() > 2 * kFailureLogBytes) return bytes;
    bytes.append(block, static_cast<size_t>(*got));
  }
}

// The newest whole lines of bytes that together take at most `room` bytes.
std::string NewestLines(std::string_view bytes, int64_t room) {
  size_t start = bytes.size() > static_cast<size_t>(room) ? bytes.size() - room : 0;
  if (start > 0) {
    // Searching from one byte before the cut keeps a line that starts exactly there: two lines of
    // 3 bytes and room 3 give start 3, the line end at 2 is found and the second line stays. With
    // no line end from there on, nothing is kept.
    const size_t line_end = bytes.find('\n', start - 1);
    start = line_end == std::string_view::npos ? bytes.size() : line_end + 1;
  }
  return std::string(bytes.substr(start));
}

}  // namespace

std::string FileFailure(const std::string& path, std::string_view what) {
  return NativePath(path) + ": " + (what.empty() ? std::string("failed") : std::string(what));
}

std::string NotMade(FileSystem& files, const std::string& path) {
  const std::string native = NativePath(path);
  const size_t slash = native.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  const PathInfo info = files.Inspect(folder);
  if (info.exists && !info.writable) {
    return FileFailure(
        path, "not there, and it cannot be made: this user may not write " + NativePath(folder));
  }
  return FileFailure(path, "not there, and it could not be made");
}

std::string FailureLogPath(const std::string& work_directory) {
  // work_directory has to end in its separator, since none is added here.
  return work_directory + kFailureLogName;
}

bool CallNotRecorded(const FailureEntry& entry) { return !entry.ending.starts_with("ERROR 2:"); }

std::string FailureLine(const FailureEntry& e) {
  std::string line;
  for (const std::string* field : {&e.when, &e.node, &e.ending, &e.caller, &e.login, &e.reason}) {
    // Field never returns an empty string, so an empty line can only mean the first field.
    if (!line.empty()) line += kSeparator;
    line += Field(*field);
  }
  return line + "\r\n";
}

std::optional<FailureEntry> ParseFailureLine(std::string_view line) {
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find(kSeparator, start);
    fields.emplace_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != kFields) return std::nullopt;
  for (const std::string& field : fields) {
    if (field.empty()) return std::nullopt;
  }
  return FailureEntry{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

// A line that a kill left without its line end is ended first, so the new one stands alone.
std::string AppendFailure(const Env& env, const std::string& work_directory,
                          const FailureEntry& entry) {
  const std::string path = FailureLogPath(work_directory);
  std::optional<Creation> made;
  OpenResult log =
      OpenOrMakeWithRetries(env, path, Access::kReadWrite, Share::kCompatibility, &made);
  if (made == Creation::kFailed) return NotMade(env.files, path);
  if (log.file == nullptr) return FileFailure(path, WhyNotOpened(log));
  File& file = *log.file;
  const std::string line = FailureLine(entry);
  const std::optional<int64_t> length = file.Length();
  if (!length) return FileFailure(path, file.FailureReason());
  std::string bytes;
  int64_t offset = *length;
  // A log of 65,500 bytes and a line of 100 would make 65,600, over 65,536: at most 32,768 bytes
  // of old lines are kept and go out from offset 0 with the new line behind them. Halving leaves
  // room for many plain appends before the next rewrite.
  if (*length + static_cast<int64_t>(line.size()) > kFailureLogBytes) {
    const std::optional<std::string> old = ReadAll(&file);
    if (!old) return FileFailure(path, file.FailureReason());
    bytes = NewestLines(*old, kFailureLogBytes / 2);
    offset = 0;
  } else if (*length > 0) {
    char last = '\n';
    if (file.ReadAt(*length - 1, &last, 1) != 1) return FileFailure(path, file.FailureReason());
    if (last != '\n') bytes = "\r\n";
  }
  bytes += line;
  const int64_t end = offset + static_cast<int64_t>(bytes.size());
  // After a rewrite the new end can lie before the old length, and the rest of the old text has to
  // be cut off; a plain append skips this. The first step that fails stops the others.
  if (!file.WriteAt(offset, bytes.data(), static_cast<int64_t>(bytes.size())) ||
      (end < *length && !file.Truncate(end)) || !file.Commit()) {
    return FileFailure(path, file.FailureReason());
  }
  return "";
}

std::optional<std::vector<FailureEntry>> ReadFailures(FileSystem& files,
                                                      const std::string& work_directory) {
  const std::string path = FailureLogPath(work_directory);
  std::vector<FailureEntry> entries;
  if (!files.FileExists(path)) return entries;
  const OpenResult log = files.Open(path, Access::kRead, Share::kDenyNone);
  if (log.file == nullptr) return std::nullopt;
  // Cut as the board's other text files are: the lines the log's writer ends with CR LF.
  std::string line;
  // Text is gathered in line until its end is reported, then cleared, or the next line would begin
  // with the last one's fields.
  const bool read = ForEachTextLine(
      log.file.get(), [&](std::string_view bytes) { line.append(bytes); },
      [&] {
        if (std::optional<FailureEntry> entry = ParseFailureLine(line)) entries.push_back(*entry);
        line.clear();
        return true;
      });
  // Entries already parsed are dropped, so a caller never takes part of the log for the whole.
  if (!read) return std::nullopt;
  return entries;
}

}  // namespace trovex
