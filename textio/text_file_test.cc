#include "textio/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("f"), c.bytes);
    EXPECT_EQ(ReadLines(dir.File("f"), static_cast<int>(c.lines.size())), c.lines);
  }
}

TEST(ReadTextLineTest, NoFileReadsEmpty) {
  LineReader reader(nullptr);
  EXPECT_EQ(reader.ReadTextLine(), "");
  EXPECT_TRUE(reader.DataEnded());
}

TEST(CountTextLinesTest, CountsCrsAndAnUnterminatedLastLine) {
  struct Case {
    std::string bytes;
    int16_t lines;
  } cases[] = {
      {"", 0},
      {"a\r\nb\r\n", 2},
      {"a\r\nb", 2},
      {"a\r\nb\r\n\x1A", 3},  // Ctrl-Z is not looked at
      {"a\r\n\n\n", 1},       // trailing LFs do not make a line
      {"a\nb\n", 1},          // LF-only lines are one line
      {"\n", 0},
      {std::string(3000, '\r'), 3000},  // across several 1024-byte blocks
      {std::string(40000, '\r'), static_cast<int16_t>(40000)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("f"), c.bytes);
    EXPECT_EQ(CountTextLines(SystemFileSystem(), dir.File("f")), c.lines) << c.bytes.size();
  }
  EXPECT_EQ(CountTextLines(SystemFileSystem(), dir.File("missing")), -1);
  EXPECT_EQ(CountTextLines(SystemFileSystem(), dir.path()), -1);  // a directory is no file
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
  EXPECT_EQ(RecordCount(nullptr, 55), 0);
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
  RecordScanner scan(opened.file.get(), 55, RecordCount(opened.file.get(), 55));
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
