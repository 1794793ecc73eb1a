#include "textio/line_cutter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace trovex {
namespace {

// Collects the lines a cutter gives, each as it would be held whole.
class Lines : public LineSink {
 public:
  void Bytes(std::string_view bytes) override {
    if (bytes.empty()) ++empty_runs;
    current_.append(bytes);
  }
  bool LineEnd() override {
    lines.push_back(std::move(current_));
    current_.clear();
    return true;
  }
  std::vector<std::string> lines;
  int empty_runs = 0;

 private:
  std::string current_;
};

// The bytes cut in pieces of the given lengths (the last one takes the rest), then the end.
std::vector<std::string> Cut(LineRules rules, std::string_view bytes,
                             const std::vector<size_t>& pieces = {}) {
  LineCutter cutter(rules);
  Lines lines;
  size_t at = 0;
  for (size_t piece : pieces) {
    piece = std::min(piece, bytes.size() - at);
    if (cutter.Take(bytes.substr(at, piece), lines).stopped) return lines.lines;
    at += piece;
  }
  if (!cutter.Take(bytes.substr(at), lines).stopped) cutter.End(lines);
  EXPECT_EQ(lines.empty_runs, 0);
  return lines.lines;
}

// The lines of a whole file by the text rules, found the plainest way: the data up to the
// first Ctrl-Z, cut at each CR, an LF right after one skipped.
std::vector<std::string> PlainTextLines(std::string_view bytes, bool last_lfs_are_a_line) {
  const bool ctrl_z = bytes.find(kCtrlZ) != std::string_view::npos;
  bytes = bytes.substr(0, bytes.find(kCtrlZ));
  std::vector<std::string> lines;
  bool last_cut_at_the_end = false;
  for (size_t i = 0; i < bytes.size();) {
    const size_t cr = bytes.find('\r', i);
    last_cut_at_the_end = cr == std::string_view::npos;
    lines.emplace_back(bytes.substr(i, last_cut_at_the_end ? std::string_view::npos : cr - i));
    if (last_cut_at_the_end) break;
    i = cr + 1 + (cr + 1 < bytes.size() && bytes[cr + 1] == '\n');
  }
  if (!last_lfs_are_a_line && !ctrl_z && last_cut_at_the_end &&
      lines.back().find_first_not_of('\n') == std::string::npos) {
    lines.pop_back();
  }
  return lines;
}

// The lines of a whole export by its rules: the Ctrl-Z bytes that end the file dropped, then
// cut at each CR LF.
std::vector<std::string> PlainExportLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find_last_not_of(kCtrlZ) + 1);
  std::vector<std::string> lines;
  for (size_t i = 0; i < bytes.size();) {
    const size_t end = bytes.find("\r\n", i);
    lines.emplace_back(bytes.substr(i, end == std::string_view::npos ? end : end - i));
    if (end == std::string_view::npos) break;
    i = end + 2;
  }
  return lines;
}

using V = std::vector<std::string>;

TEST(LineCutterTest, TheRulesOfEachKindOfFile) {
  struct Case {
    std::string bytes;
    V text, list, export_lines;
  } cases[] = {
      {"", {}, {}, {}},
      {"first\r\nsecond", {"first", "second"}, {"first", "second"}, {"first", "second"}},
      {"a\nb\rc", {"a\nb", "c"}, {"a\nb", "c"}, {"a\nb\rc"}},
      {"a\r\r\nb\r\n", {"a", "", "b"}, {"a", "", "b"}, {"a\r", "b"}},
      {"a\r\n\x1A"
       "b\r\n",
       {"a"},
       {"a"},
       {"a",
        "\x1A"
        "b"}},
      {"ab\x1A"
       "cd",
       {"ab"},
       {"ab"},
       {"ab\x1A"
        "cd"}},
      {"ab\x1A\x1A", {"ab"}, {"ab"}, {"ab"}},
      {"a\r\n\n\n", {"a", "\n\n"}, {"a"}, {"a", "\n\n"}},
      {"\n\n", {"\n\n"}, {}, {"\n\n"}},
      {"a\r\n\nb", {"a", "\nb"}, {"a", "\nb"}, {"a", "\nb"}},
      {"a\r\n\n\r\n", {"a", "\n"}, {"a", "\n"}, {"a", "\n"}},
      {"a\r\n\n\x1A", {"a", "\n"}, {"a", "\n"}, {"a", "\n"}},
      {"\r\n\r\n", {"", ""}, {"", ""}, {"", ""}},
      {"ab\r", {"ab"}, {"ab"}, {"ab\r"}},
      {"ab\r\x1A\n", {"ab"}, {"ab"}, {"ab\r\x1A\n"}},
      {"ab\x1A\r\n", {"ab"}, {"ab"}, {"ab\x1A"}},
      {std::string(3000, '\n') + "x",
       {std::string(3000, '\n') + "x"},
       {std::string(3000, '\n') + "x"},
       {std::string(3000, '\n') + "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 20)));
    EXPECT_EQ(Cut(kTextLines, c.bytes), c.text);
    EXPECT_EQ(Cut(kListLines, c.bytes), c.list);
    EXPECT_EQ(Cut(kExportLines, c.bytes), c.export_lines);
    // A byte at a time: whatever the blocks, the same lines.
    const std::vector<size_t> bytewise(c.bytes.size(), 1);
    EXPECT_EQ(Cut(kTextLines, c.bytes, bytewise), c.text);
    EXPECT_EQ(Cut(kListLines, c.bytes, bytewise), c.list);
    EXPECT_EQ(Cut(kExportLines, c.bytes, bytewise), c.export_lines);
  }
}

TEST(LineCutterTest, ALineEndThatStopsLeavesTheBytesAfterIt) {
  class StopEachLine : public Lines {
    bool LineEnd() override {
      Lines::LineEnd();
      return false;
    }
  } lines;
  LineCutter cutter(kTextLines);
  const std::string_view bytes = "ab\r\ncd\r";
  LineCutter::Cut cut = cutter.Take(bytes, lines);
  EXPECT_TRUE(cut.stopped);
  EXPECT_EQ(cut.taken, 3u);  // the LF of its CR LF is left with the rest
  cut = cutter.Take(bytes.substr(3), lines);
  EXPECT_TRUE(cut.stopped);
  EXPECT_EQ(cut.taken, 4u);
  EXPECT_EQ(lines.lines, (V{"ab", "cd"}));
  EXPECT_FALSE(cutter.data_ended());
  cut = cutter.Take(
      "\x1A"
      "ef",
      lines);
  EXPECT_TRUE(cut.stopped);
  EXPECT_TRUE(cutter.data_ended());
  cutter.End(lines);
  EXPECT_EQ(lines.lines, (V{"ab", "cd"}));
}

// Any bytes, cut in any blocks: the lines of each kind of file are the plainest reading's of
// the whole file, wherever a CR LF, a run of LFs or of Ctrl-Z bytes falls against a block's end.
TEST(LineCutterTest, AgreesWithThePlainestReadingOverAnyBytesAndAnyBlocks) {
  std::mt19937 random(27);
  const char kAlphabet[] = {'\r', '\n', 'A', ' ', '\0', kCtrlZ};
  for (int trial = 0; trial < 3000; ++trial) {
    const size_t length = trial < 2000 ? random() % 40 : random() % (3 * LineCutter::kLargeBlock);
    // Mostly one kind of byte, so that long lines and long runs of line ends both occur.
    const char main = kAlphabet[random() % 6];
    const unsigned noise = 1 + random() % 32;  // in 64
    std::string bytes(length, main);
    for (char& c : bytes) {
      if (random() % 64 < noise) c = kAlphabet[random() % 6];
    }
    std::vector<size_t> pieces;
    for (size_t at = 0; at < length;) {
      // Small blocks are cut byte by byte, large ones a run at a time: both are fed.
      const size_t most = trial % 3 == 0 ? 3 : trial % 3 == 1 ? 700 : 2 * LineCutter::kLargeBlock;
      pieces.push_back(1 + random() % most);
      at += pieces.back();
    }
    SCOPED_TRACE(::testing::PrintToString(bytes));
    ASSERT_EQ(Cut(kTextLines, bytes, pieces), PlainTextLines(bytes, true));
    ASSERT_EQ(Cut(kListLines, bytes, pieces), PlainTextLines(bytes, false));
    ASSERT_EQ(Cut(kExportLines, bytes, pieces), PlainExportLines(bytes));
  }
}

}  // namespace
}  // namespace trovex
