#include "textio/text_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"
#include "textio/record_file.h"

namespace trovex {
namespace {

using namespace std::string_literals;
using testing::TempDir;
using testing::WriteFile;

std::vector<std::string> ReadLines(const std::string& path, int reads) {
  OpenResult opened = SystemFileSystem().Open(path, Access::kRead, Share::kDenyNone);
  LineReader reader(opened.file.get());
  std::vector<std::string> lines;
  for (int i = 0; i < reads; ++i) lines.push_back(reader.ReadTextLine());
  return lines;
}

TEST(ReadTextLineTest, LineEndAndCtrlZRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;  // what successive reads give
  } cases[] = {
      {"first\r\nsecond", {"first", "second", ""}},
      {"a\nb\rc", {"a\nb", "c", ""}},        // a lone LF is part of the line
      {"a\r\r\nb\r\n", {"a", "", "b", ""}},  // only the LF right after the CR is consumed
      {"a\r\n\x1A"
       "b\r\n",
       {"a", "", ""}},  // Ctrl-Z ends the data
      {"ab\x1A"
       "cd",
       {"ab", "", ""}},
      {"", {"", ""}},
      {std::string(100000, 'x') + "\r\ny", {std::string(100000, 'x'), "y"}},
      // The line's CR the last byte of a read, its LF the first of the next.
      {std::string(4095, 'x') + "\r\ny", {std::string(4095, 'x'), "y", ""}},
      // A Ctrl-Z the first byte of a read.
      {std::string(4096, 'x') + "\x1A"
                                "z\r\n",
       {std::string(4096, 'x'), "", ""}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("f"), c.bytes);
    EXPECT_EQ(ReadLines(dir.File("f"), static_cast<int>(c.lines.size())), c.lines);
  }
}

// A line whose CR ends a read has the next read made with it, for the LF that may belong to
// its end: what the file holds after that read is what the next line reads, however it
// changes before the next call. The configuration's reads stay in their order with the looks
// between its lines.
TEST(ReadTextLineTest, TheReadAfterALinesCrIsMadeWithTheLine) {
  TempDir dir;
  const std::string first(4095, 'x');
  WriteFile(dir.File("f"), first + "\r\nB\r\n");
  OpenResult opened = SystemFileSystem().Open(dir.File("f"), Access::kRead, Share::kDenyNone);
  LineReader reader(opened.file.get());
  EXPECT_EQ(reader.ReadTextLine(), first);
  WriteFile(dir.File("f"), first + "\rC\r\n");  // the same file, rewritten
  EXPECT_EQ(reader.ReadTextLine(), "B");
}

TEST(ReadTextLineTest, NoFileReadsEmpty) {
  LineReader reader(nullptr);
  EXPECT_EQ(reader.ReadTextLine(), "");
  EXPECT_TRUE(reader.DataEnded());
}

// The lines ForEachTextLine gives, each as it would be held whole.
std::optional<std::vector<std::string>> EachLine(File* file) {
  std::vector<std::string> lines(1);
  const bool read = ForEachTextLine(
      file, [&](std::string_view bytes) { lines.back().append(bytes); },
      [&] {
        lines.emplace_back();
        return true;
      });
  if (!read) return std::nullopt;
  lines.pop_back();
  return lines;
}

TEST(ForEachTextLineTest, TheLinesOfReadTextLineUpToTheDataEnd) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"first\r\nsecond", {"first", "second"}},
      {"a\nb\rc", {"a\nb", "c"}},
      {"a\r\r\nb\r\n", {"a", "", "b"}},
      {"a\r\n\x1A"
       "b\r\n",
       {"a"}},  // Ctrl-Z ends the data; it begins no line of its own
      {"ab\x1A"
       "cd",
       {"ab"}},
      {"a\r\n\n\n", {"a"}},  // LF alone at the end is no line, as it counts none
      {"\n\n", {}},
      {"a\r\n\nb", {"a", "\nb"}},  // but begins one that goes on
      {"a\r\n\n\r\n", {"a", "\n"}},
      {"a\r\n\n\x1A", {"a", "\n"}},  // and one that a Ctrl-Z ends
      {"\r\n\r\n", {"", ""}},
      {std::string(70000, 'x') + "\r\ny", {std::string(70000, 'x'), "y"}},
      {"a\r" + std::string(65534, 'x') + "\r\nb", {"a", std::string(65534, 'x'), "b"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("f"), c.bytes);
    OpenResult opened = SystemFileSystem().Open(dir.File("f"), Access::kRead, Share::kDenyNone);
    EXPECT_EQ(EachLine(opened.file.get()), c.lines)
        << ::testing::PrintToString(c.bytes.substr(0, 40));
    // A length that says less than the file holds (one from before the file grew, or a
    // share's stale one), or that cannot be taken, changes nothing read.
    for (const int64_t stale : {int64_t{0}, int64_t{3}, int64_t{-1}}) {
      testing::FaultyFileSystem files;
      files.stale_length_of = "f";
      files.stale_length = stale;
      OpenResult seen = files.Open(dir.File("f"), Access::kRead, Share::kDenyNone);
      EXPECT_EQ(EachLine(seen.file.get()), c.lines) << stale;
    }
  }
  EXPECT_EQ(EachLine(nullptr), std::nullopt);
}

// Every line counted, in 64 bits: no count wraps to a failure, to 0 or to a shorter file,
// whatever the blocks of a read. ReadTextLine reads a last run of LFs alone as a line, where
// ForEachTextLine reads none.
TEST(ForEachTextLineTest, CountsEveryLinePastEverySixteenBitCount) {
  struct Case {
    std::string bytes;
    int64_t lines, read_text_lines;
  } cases[] = {
      {"", 0, 0},
      {"a\r\nb\r\n", 2, 2},
      {"a\r\nb", 2, 2},
      {"a\r\nb\r\n\x1A", 2, 2},
      {"a\r\n\n\n", 1, 2},
      {"a\nb\n", 1, 1},  // LF-only lines are one line
      {"\n", 0, 1},
      {std::string(3000, '\r'), 3000, 3000},  // across several reads of ReadTextLine
      {std::string(32767, '\r'), 32767, 32767},
      {std::string(32768, '\r'), 32768, 32768},
      {std::string(65535, '\r'), 65535, 65535},
      {std::string(65536, '\r'), 65536, 65536},
      {std::string(65536, '\r') + "x", 65537, 65537},
      {std::string(200000, '\r'), 200000, 200000},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("f"), c.bytes);
    OpenResult opened = SystemFileSystem().Open(dir.File("f"), Access::kRead, Share::kDenyNone);
    int64_t lines = 0;
    EXPECT_TRUE(ForEachTextLine(
        opened.file.get(), [](std::string_view) {}, [&] { return ++lines > 0; }));
    EXPECT_EQ(lines, c.lines) << c.bytes.size();
    LineReader reader(opened.file.get());
    int64_t read = 0;
    for (; !reader.DataEnded(); ++read) reader.ReadTextLine();
    EXPECT_EQ(read, c.read_text_lines) << c.bytes.size();
  }
  // A read that fails (a folder's) gives no count of lines.
  OpenResult folder = SystemFileSystem().Open(dir.path(), Access::kRead, Share::kDenyNone);
  EXPECT_EQ(EachLine(folder.file.get()), std::nullopt);
  LineReader reader(folder.file.get());
  reader.ReadTextLine();
  EXPECT_TRUE(reader.failed());
}

// Any bytes, of any length up to a few megabytes: both line-by-line readers deliver the same
// lines, but for a last run of LFs alone that ReadTextLine reads as a line. An LF right after
// a CR may stand on either side of a read's end.
TEST(ForEachTextLineTest, AgreesWithReadTextLineOverAnyBytes) {
  TempDir dir;
  std::mt19937 random(27);
  const char kAlphabet[] = {'\r', '\n', 'A', ' ', '\0', '\x1A'};
  for (int trial = 0; trial < 60; ++trial) {
    const size_t length = trial < 20 ? random() % 200 : random() % (3 << 20);
    // Mostly one kind of byte, so that long lines and long runs of line ends both occur; a
    // Ctrl-Z only in every third file.
    const char main = kAlphabet[random() % 5];
    const unsigned noise = 1 + random() % 32;  // in 64
    std::string bytes(length, main);
    for (char& c : bytes) {
      if (random() % 64 < noise) c = kAlphabet[random() % (trial % 3 == 0 ? 6 : 5)];
    }
    WriteFile(dir.File("f"), bytes);
    OpenResult opened = SystemFileSystem().Open(dir.File("f"), Access::kRead, Share::kDenyNone);
    // The two read in step, each holding one line.
    LineReader reader(opened.file.get());
    std::string line;
    int64_t lines = 0, differ = 0;
    ASSERT_TRUE(ForEachTextLine(
        opened.file.get(), [&](std::string_view bytes) { line.append(bytes); },
        [&] {
          ++lines;
          differ += reader.DataEnded() || reader.ReadTextLine() != line;
          line.clear();
          return true;
        }));
    EXPECT_EQ(differ, 0) << trial << " " << length;
    // What follows the last line end, its LF with it: a last run of LFs alone, or not.
    const size_t cr = bytes.rfind('\r');
    const size_t after = cr == std::string::npos ? 0 : cr + 1 + (bytes.substr(cr + 1, 1) == "\n");
    const std::string rest = bytes.substr(after);
    if (bytes.find('\x1A') == std::string::npos && !rest.empty() &&
        rest.find_first_not_of('\n') == std::string::npos) {
      ASSERT_FALSE(reader.DataEnded()) << trial;
      EXPECT_EQ(reader.ReadTextLine(), rest);
    }
    EXPECT_TRUE(reader.DataEnded()) << trial << " " << lines;
    EXPECT_FALSE(reader.failed());
  }
}

TEST(OpenForAppendingTest, WritesOverTrailingCtrlZs) {
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "new\r\n"},
      {"old\r\n", "old\r\nnew\r\n"},
      {"old\r\n\x1A\x1A\x1A", "old\r\nnew\r\n"},
      {"old\x1A"
       "x\r\n",
       "old\x1A"
       "x\r\nnew\r\n"},  // only trailing marks
      {std::string(3000, '\x1A'), "new\r\n"},
      {"a" + std::string(2048, '\x1A'), "anew\r\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("f"), c.before);
    AppendTarget target = OpenForAppending(SystemFileSystem(), dir.File("f"));
    ASSERT_NE(target.file, nullptr);
    EXPECT_TRUE(target.file->WriteAt(target.offset, "new\r\n", 5));
    target.file.reset();
    EXPECT_EQ(testing::ReadFile(dir.File("f")), c.after);
  }
  EXPECT_EQ(OpenForAppending(SystemFileSystem(), dir.File("missing")).file, nullptr);
}

TEST(RecordFileTest, CountsWholeRecordsOnly) {
  TempDir dir;
  WriteFile(dir.File("r"), std::string(2 * 55 + 5, 'x'));
  OpenResult opened = SystemFileSystem().Open(dir.File("r"), Access::kRead, Share::kDenyNone);
  EXPECT_EQ(RecordCount(opened.file.get(), 55), 2);
  EXPECT_EQ(RecordCount(nullptr, 55), std::nullopt);
  char record[55];
  EXPECT_TRUE(ReadRecord(opened.file.get(), 2, 55, record));
  EXPECT_FALSE(ReadRecord(opened.file.get(), 3, 55, record));
}

TEST(RecordFileTest, ScannerGivesEveryRecordInOrderAcrossBlocks) {
  TempDir dir;
  std::string bytes;
  const int kRecords = 5000;  // several 64 KiB blocks
  for (int n = 1; n <= kRecords; ++n) {
    std::string record = std::to_string(n);
    record.resize(55, '.');
    bytes += record;
  }
  WriteFile(dir.File("r"), bytes + "tail");
  OpenResult opened = SystemFileSystem().Open(dir.File("r"), Access::kRead, Share::kDenyNone);
  RecordScanner scan(opened.file.get(), 55, RecordCount(opened.file.get(), 55).value());
  int seen = 0;
  while (const char* record = scan.Next()) {
    ++seen;
    ASSERT_EQ(scan.number(), seen);
    ASSERT_EQ(std::stoi(std::string(record, 55)), seen);
  }
  EXPECT_EQ(seen, kRecords);
}

TEST(RecordFileTest, ScannerStopsWhereAShrunkFileEnds) {
  TempDir dir;
  WriteFile(dir.File("r"), std::string(3 * 55, 'x'));
  OpenResult opened =
      SystemFileSystem().Open(dir.File("r"), Access::kReadWrite, Share::kCompatibility);
  RecordScanner scan(opened.file.get(), 55, 10);  // counted before the file was cut
  int seen = 0;
  while (scan.Next() != nullptr) ++seen;
  EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace trovex
