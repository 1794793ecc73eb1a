#include "history/export_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::TempDir;
using testing::WriteFile;

// A record line as the day rollover writes it: 14 fields.
std::string Line(const std::string& quoted_name, int calls, const std::string& day, int uploads,
                 int minutes, const char* carrier = " ", const char* new_user = " ") {
  return quoted_name + "," + std::to_string(calls) + ",\"" + day +
         "\",\"14:05\",\"14400\",\"20\"," + std::to_string(uploads) + ",3,1,0," +
         std::to_string(minutes) + ",\"" + carrier + "\",\" \",\"" + new_user + "\"\r\n";
}
std::string Totals(const std::string& day, int calls, int minutes) {
  return "\"TOTALS FOR " + day + "\"," + std::to_string(calls) + "," + std::to_string(minutes) +
         ",0,0,0,0,0,0,0\r\n";
}

TEST(HistoryDayTest, TwoDigitYearsCountFrom1980To2079) {
  EXPECT_EQ(HistoryDay("01-01-80"), 0);
  EXPECT_EQ(*HistoryDay("12-31-79"), *HistoryDay("01-01-80") + 36524);  // 2079's last day
  EXPECT_LT(*HistoryDay("12-31-99"), *HistoryDay("01-01-00"));
  EXPECT_EQ(*HistoryDay("01-01-00") - *HistoryDay("12-31-99"), 1);
  EXPECT_EQ(*HistoryDay("03-01-00") - *HistoryDay("02-28-00"), 2);  // 2000 was a leap year
  for (const char* bad : {"02-30-26", "13-01-26", "00-10-26", "1-1-26", "12-22-2026", "ab-cd-ef"}) {
    EXPECT_EQ(HistoryDay(bad), std::nullopt) << bad;
  }
  for (const char* day : {"01-01-80", "02-29-24", "12-31-79", "12-22-26"}) {
    EXPECT_EQ(HistoryDayText(*HistoryDay(day)), day);
  }
}

// Hand-made exports with every quirk the rollover's files can have, and the figures they
// must give.
TEST(ReadHistoryTest, EveryQuirkOfTheExports) {
  TempDir dir;
  // 12-18-26: a totals line that disagrees in its minutes alone.
  WriteFile(dir.File("12-18-26.CDF"),
            Line("\"CAROL\"", 1, "12-18-26", 0, 5) + Totals("12-18-26", 1, 6));
  // 12-19-26: a name with doubled quotes, a lost carrier and a new user; trailing Ctrl-Zs.
  WriteFile(dir.File("12-19-26.CDF"), Line("\"THE \"\"BOSS\"\"\"", 2, "12-19-26", 1, 30, "C") +
                                          Line("\"ANN\"", 1, "12-19-26", 0, 10, " ", "N") +
                                          Totals("12-19-26", 3, 40) + "\x1A\x1A");
  // 12-20-26: no export (a gap). 12-21-26: two blocks for the day, which add up, and lines
  // that do not parse: one cut short, and two with counts no 16-bit counter holds.
  const std::string huge = Line("\"HUGE\"", 1, "12-21-26", 0, 1);
  WriteFile(dir.File("12-21-26.CDF"),
            Line("\"ANN\"", 1, "12-21-26", 2, 5) + Totals("12-21-26", 1, 5) +
                Line("\"ANN\"", 2, "12-21-26", 1, 7) + Line("\"BOB\"", 1, "12-21-26", 0, 3) +
                Totals("12-21-26", 3, 10) + "\"BROKEN,1,2\r\n" + "\"HUGE\",32768" + huge.substr(8) +
                "\"HUGE\",3333333333333333333" + huge.substr(8));
  // 12-22-26: a minutes counter that wrapped negative, and totals that disagree.
  WriteFile(dir.File("12-22-26.CDF"),
            Line("\"BOB\"", 4, "12-22-26", 9, -32000) + Totals("12-22-26", 5, -32000));
  // 12-17-26: an export file of no bytes, which an export that failed left.
  WriteFile(dir.File("12-17-26.CDF"), "");
  // Files of other names are no exports.
  WriteFile(dir.File("12-23-26.BAK"), Line("\"GHOST\"", 9, "12-23-26", 9, 9));
  WriteFile(dir.File("13-45-26.CDF"), Line("\"GHOST\"", 9, "12-23-26", 9, 9));
  WriteFile(dir.File("README.TXT"), "notes");

  // The period begins at the first export, whatever the days asked for.
  for (int days : {6, 30}) {
    const History h = ReadHistory(SystemFileSystem(), dir.path(), days).value();
    ASSERT_EQ(h.days.size(), 6u);
    EXPECT_EQ(HistoryDayText(h.days[0].day), "12-17-26");
    EXPECT_TRUE(h.days[0].exported);
    EXPECT_TRUE(h.days[0].empty);
    EXPECT_EQ(h.days[0].calls, 0);
  }
  const History h = ReadHistory(SystemFileSystem(), dir.path(), 5).value();
  ASSERT_EQ(h.days.size(), 5u);
  struct Day {
    std::string day;
    bool exported;
    int64_t calls, callers, minutes, uploads, new_users, lost_carriers;
    bool wrapped, disagrees;
  } expected[] = {
      {"12-18-26", true, 1, 1, 5, 0, 0, 0, false, true},
      {"12-19-26", true, 3, 2, 40, 1, 1, 1, false, false},
      {"12-20-26", false, 0, 0, 0, 0, 0, 0, false, false},
      {"12-21-26", true, 4, 2, 15, 3, 0, 0, false, false},
      {"12-22-26", true, 4, 1, -32000, 9, 0, 0, true, true},
  };
  for (size_t i = 0; i < 5; ++i) {
    const Day& e = expected[i];
    const DaySummary& d = h.days[i];
    SCOPED_TRACE(e.day);
    EXPECT_EQ(HistoryDayText(d.day), e.day);
    EXPECT_EQ(d.exported, e.exported);
    EXPECT_EQ(d.calls, e.calls);
    EXPECT_EQ(d.callers, e.callers);
    EXPECT_EQ(d.minutes, e.minutes);
    EXPECT_EQ(d.uploads, e.uploads);
    EXPECT_EQ(d.new_users, e.new_users);
    EXPECT_EQ(d.lost_carriers, e.lost_carriers);
    EXPECT_EQ(d.wrapped, e.wrapped);
    EXPECT_EQ(d.disagrees, e.disagrees);
    EXPECT_FALSE(d.empty);
  }
  EXPECT_EQ(h.skipped_lines, 3);
  auto names = [](const std::vector<CallerTotals>& top) {
    std::vector<std::string> out;
    for (const CallerTotals& c : top)
      out.push_back(c.name + " " + std::to_string(c.calls) + "/" + std::to_string(c.minutes) + "/" +
                    std::to_string(c.uploads));
    return out;
  };
  EXPECT_EQ(names(TopCallers(h, &CallerTotals::calls, 10)),
            (std::vector<std::string>{"BOB 5/-31997/9", "ANN 4/22/3", "THE \"BOSS\" 2/30/1",
                                      "CAROL 1/5/0"}));
  EXPECT_EQ(names(TopCallers(h, &CallerTotals::minutes, 2)),
            (std::vector<std::string>{"THE \"BOSS\" 2/30/1", "ANN 4/22/3"}));
  EXPECT_EQ(names(TopCallers(h, &CallerTotals::uploads, 1)),
            (std::vector<std::string>{"BOB 5/-31997/9"}));
  // A caller with no minutes (or fewer than none) is no top caller by them.
  EXPECT_EQ(names(TopCallers(h, &CallerTotals::minutes, 10)),
            (std::vector<std::string>{"THE \"BOSS\" 2/30/1", "ANN 4/22/3", "CAROL 1/5/0"}));
}

// Lines end at CR LF wherever the blocks of a read fall; any other line end is a byte of its
// line, and a line too long for any export is skipped without being kept.
TEST(ReadHistoryTest, LinesEndAtCrLfWhateverTheBlocksAndTheLineEnds) {
  const std::string ann = Line("\"ANN\"", 1, "12-21-26", 0, 1);
  auto named = [](size_t length, char c) {
    return Line("\"" + std::string(length, c) + "\"", 1, "12-21-26", 0, 1);
  };
  // The second line's CR is the last byte of the first block of 64 KiB, its LF the next one.
  const std::string across = ann + named(65540 - 2 * ann.size(), 'B') + ann;
  ASSERT_EQ(across.substr(65535, 2), "\r\n");
  std::string lf_only;
  for (int k = 0; k < 3000; ++k) lf_only += ann.substr(0, ann.size() - 2) + "\n";
  struct Case {
    std::string name, bytes;
    int64_t calls, skipped;
    std::string caller;  // one of the callers, or none at all
  } kCases[] = {
      {"CR LF across two blocks", across, 3, 0, std::string(65540 - 2 * ann.size(), 'B')},
      {"LF alone: one long line", lf_only + ann + ann, 1, 1, "ANN"},
      {"a line of more than 64 KiB", ann + named(70000, 'C') + ann, 2, 1, "ANN"},
      {"a CR alone is a byte of its line", ann.substr(0, ann.size() - 1) + ann, 0, 1, ""},
      {"Ctrl-Z inside a name, and many ending the file",
       Line("\"A\x1AN\"", 1, "12-21-26", 0, 1) + std::string(100000, '\x1A'), 1, 0, "A\x1AN"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("12-21-26.CDF"), c.bytes);
    const History h = ReadHistory(SystemFileSystem(), dir.path(), 1).value();
    ASSERT_EQ(h.days.size(), 1u);
    EXPECT_EQ(h.days[0].calls, c.calls);
    EXPECT_EQ(h.skipped_lines, c.skipped);
    EXPECT_EQ(h.callers.count(c.caller), c.caller.empty() ? 0u : 1u);
    EXPECT_EQ(h.callers.empty(), c.caller.empty());
  }
}

// A read that fails is no end of the file, and an open that fails is no missing file: the
// day shows as exported but unread, with no figures, and its callers are not in the period's
// totals.
TEST(ReadHistoryTest, AnExportThatCannotBeReadWholeIsShownAsUnread) {
  TempDir dir;
  WriteFile(dir.File("12-20-26.CDF"),
            Line("\"CAROL\"", 1, "12-20-26", 0, 4) + Totals("12-20-26", 1, 4));
  std::string big;
  for (int k = 0; k < 2000; ++k) big += Line("\"ANN\"", 1, "12-21-26", 0, 1);
  WriteFile(dir.File("12-21-26.CDF"), big + Totals("12-21-26", 2000, 2000));
  WriteFile(dir.File("12-22-26.CDF"),
            Line("\"BOB\"", 2, "12-22-26", 0, 4) + Totals("12-22-26", 2, 4));
  testing::FaultyFileSystem files;
  files.fail_opens_of = "12-20-26";
  files.fail_reads_of = "12-21-26";
  files.fail_reads_from = 70000;  // the second block of 64 KiB
  const History h = ReadHistory(files, dir.path(), 3).value();
  ASSERT_EQ(h.days.size(), 3u);
  for (int unread : {0, 1}) {
    SCOPED_TRACE(unread);
    EXPECT_TRUE(h.days[unread].exported);
    EXPECT_TRUE(h.days[unread].unread);
    EXPECT_EQ(h.days[unread].calls, 0);
  }
  EXPECT_FALSE(h.days[2].unread);
  EXPECT_EQ(h.days[2].calls, 2);
  EXPECT_EQ(h.callers.count("ANN"), 0u);
  EXPECT_EQ(h.callers.count("CAROL"), 0u);
  EXPECT_EQ(h.callers.at("BOB").calls, 2);
}

// A listing that fails is no folder without exports: no history at all, never one whose days
// were not looked for.
TEST(ReadHistoryTest, AFolderThatCannotBeListedGivesNoHistory) {
  TempDir dir;
  WriteFile(dir.File("12-22-26.CDF"),
            Line("\"BOB\"", 2, "12-22-26", 0, 4) + Totals("12-22-26", 2, 4));
  testing::FaultyFileSystem files;
  ASSERT_EQ(ReadHistory(files, dir.path(), 1).value().days.size(), 1u);
  files.fail_listings_of = dir.path();
  EXPECT_FALSE(ReadHistory(files, dir.path(), 1).has_value());
}

TEST(ReadHistoryTest, TheCenturyTurnsInOrderAndAnEmptyFolderHasNoDays) {
  TempDir dir;
  EXPECT_TRUE(ReadHistory(SystemFileSystem(), dir.path(), 30).value().days.empty());
  WriteFile(dir.File("12-31-99.CDF"),
            Line("\"OLD\"", 1, "12-31-99", 0, 1) + Totals("12-31-99", 1, 1));
  WriteFile(dir.File("01-01-00.CDF"),
            Line("\"NEW\"", 2, "01-01-00", 0, 1) + Totals("01-01-00", 2, 1));
  WriteFile(dir.File("12-29-99.CDF"),
            Line("\"OLDER\"", 1, "12-29-99", 0, 1) + Totals("12-29-99", 1, 1));
  const History h = ReadHistory(SystemFileSystem(), dir.path(), 4).value();
  ASSERT_EQ(h.days.size(), 4u);
  EXPECT_EQ(HistoryDayText(h.days[3].day), "01-01-00");  // the newest export ends the period
  EXPECT_EQ(h.days[3].calls, 2);
  EXPECT_EQ(h.days[2].calls, 1);
  EXPECT_FALSE(h.days[1].exported);
  EXPECT_EQ(HistoryDayText(h.days[0].day), "12-29-99");
}

// The failure log's entries count on their call's day (else their run's): every ending but
// the bulletin's, and only within the period, which runs on to a day not yet exported.
TEST(ReadHistoryTest, TheFailureLogCountsTheCallsNotRecordedOfEachDay) {
  TempDir dir;
  WriteFile(dir.File("12-20-26.CDF"),
            Line("\"ANN\"", 1, "12-20-26", 0, 5) + Totals("12-20-26", 1, 5));
  const auto entry = [](const char* when, const char* ending, const char* login) {
    return FailureLine({.when = when,
                        .node = "3",
                        .ending = ending,
                        .caller = "BOB",
                        .login = login,
                        .reason = "why"});
  };
  WriteFile(dir.File(kFailureLogName),
            entry("12-10-26 09:00:00", "ERROR 1: x", "12-10-26 08:59:00") +  // before the period
                entry("12-20-26 23:59:59", "ERROR 1: x", "12-19-26 23:58:00") +
                entry("12-20-26 10:00:00", "ERROR 2: x", "12-20-26 09:59:00") +
                entry("12-20-26 11:00:00", "Fatal error 2: x", "-") +
                entry("12-22-26 14:00:00", "ERROR 6: x", "12-22-26 13:59:00") + "not a line\r\n");
  const std::optional<History> h = ReadHistory(SystemFileSystem(), dir.path(), 3);
  ASSERT_TRUE(h);
  ASSERT_EQ(h->days.size(), 3u);  // 12-20-26 to 12-22-26
  EXPECT_EQ(HistoryDayText(h->days.front().day), "12-20-26");
  std::vector<int64_t> lost;
  for (const DaySummary& d : h->days) lost.push_back(d.not_recorded);
  EXPECT_EQ(lost, (std::vector<int64_t>{1, 0, 1}));
  EXPECT_EQ(h->failures.size(), 3u);  // the bulletin's is listed, not counted
  EXPECT_FALSE(h->failures_unread);
}

}  // namespace
}  // namespace trovex
