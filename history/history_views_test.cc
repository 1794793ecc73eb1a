#include "history/history_views.h"

#include <gtest/gtest.h>

#include <string>

namespace trovex {
namespace {

// Two callers over three days, the middle one without an export.
History Board() {
  History h;
  DaySummary a;
  a.day = *HistoryDay("12-20-26");
  a.exported = true;
  a.calls = 3;
  a.callers = 2;
  a.minutes = 40;
  DaySummary gap;
  gap.day = *HistoryDay("12-21-26");
  DaySummary c = a;
  c.day = *HistoryDay("12-22-26");
  c.calls = 6;
  c.wrapped = true;
  h.days = {a, gap, c};
  h.callers["ANN"] = {"ANN", 7, 120, 2};
  h.callers["BOB \x01"] = {"BOB \x01", 2, 300, 9};
  return h;
}

// The display file, byte for byte: a worked example of the format.
TEST(TopCallersBulletinTest, AWorkedExample) {
  const std::string rule(76, '\xC4');
  const std::string expected =
      "@CLS@\r\n"
      "@X08\xDA" +
      rule +
      "\xBF\r\n"
      "@X08\xB3 @X0FTop callers, 12-20-26 to 12-22-26" +
      std::string(42, ' ') +
      "@X08\xB3\r\n"
      "@X08\xC3" +
      rule +
      "\xB4\r\n"
      "@X08\xB3 @X0F  # Caller Name                 Calls  Minutes  Uploads" +
      std::string(20, ' ') +
      "@X08\xB3\r\n"
      "@X08\xC3" +
      rule +
      "\xB4\r\n"
      "@X08\xB3 @X0E  1 @X0FANN                      @X0C       7@X0A      120@X0E        2" +
      std::string(20, ' ') +
      "@X08\xB3\r\n"
      "@X08\xB3 @X0E  2 @X0FBOB \x01                    @X0C       2@X0A      300@X0E        9" +
      std::string(20, ' ') +
      "@X08\xB3\r\n"
      "@X08\xC0" +
      rule +
      "\xD9\r\n"
      "@X0ETROVEX v 1.04\r\n";
  EXPECT_EQ(TopCallersBulletin(Board(), 10), expected);
  // Each table line shows 78 characters, as the bulletin's do.
  const std::string file = TopCallersBulletin(Board(), 10);
  size_t lines = 0;
  for (size_t start = file.find("\r\n") + 2; start < file.size();) {
    const size_t end = file.find("\r\n", start);
    std::string shown;
    const std::string line = file.substr(start, end - start);
    for (size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 2, "@X") == 0) {
        i += 3;
        continue;
      }
      shown += line[i];
    }
    if (line.rfind("@X08", 0) == 0) {
      EXPECT_EQ(shown.size(), 78u) << line;
      ++lines;
    }
    start = end + 2;
  }
  EXPECT_EQ(lines, 8u);
}

TEST(HistoryTextTest, DaysWithBarsGapsFlagsAndTheTopCallers) {
  const std::string text = HistoryText(Board(), 1);
  EXPECT_NE(text.find("TROVEX history, 12-20-26 to 12-22-26: 2 of 3 days exported\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("12-21-26  no export\n"), std::string::npos) << text;
  // The largest day's bar is 30 blocks, the other one in proportion.
  EXPECT_NE(text.find("!  " + std::string(30, '\xDB') + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   " + std::string(15, '\xDB') + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("! a counter stored negative"), std::string::npos);
  EXPECT_NE(text.find("Top 1 callers by minutes:\n   1. BOB \x01"), std::string::npos) << text;
}

// On the page's chart, a day without an export and a day whose export cannot be read are no
// bars; a day of no calls is a bar, of no height.
TEST(HistoryHtmlTest, ADayNotReadIsNoBar) {
  History h = Board();
  h.days[0].calls = 0;
  DaySummary unread;
  unread.day = *HistoryDay("12-23-26");
  unread.exported = true;
  unread.unread = true;
  h.days.push_back(unread);
  const std::string page = HistoryHtml(h, 1, "");
  const std::pair<const char*, const char*> bars[] = {
      {"12-20-26: 0 calls", "calls"},
      {"12-21-26: no export", "calls gap"},
      {"12-22-26: 6 calls", "calls"},
      {"12-23-26: the export cannot be read", "calls gap"},
  };
  for (const auto& [title, kind] : bars) {
    const size_t at = page.find(std::string("<title>") + title + "</title>");
    ASSERT_NE(at, std::string::npos) << title << "\n" << page;
    const size_t rect = page.rfind("<rect class=\"", at);
    EXPECT_EQ(page.substr(rect + 13, page.find('"', rect + 13) - rect - 13), kind) << title;
  }
}

// An export file of no bytes is no day without calls: both views say what it is, and the
// chart has no bar for it.
TEST(HistoryViewsTest, AnEmptyExportFileIsNoDayWithoutCalls) {
  History h = Board();
  h.days[1].exported = true;
  h.days[1].empty = true;
  const std::string text = HistoryText(h, 1);
  EXPECT_NE(text.find("12-21-26  empty export file\n"), std::string::npos) << text;
  const std::string page = HistoryHtml(h, 1, "");
  EXPECT_NE(page.find("<tr class=\"gap\"><td>12-21-26</td><td colspan=\"9\">empty export "
                      "file</td></tr>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("height=\"0\"><title>12-21-26: empty export file</title>"),
            std::string::npos)
      << page;
}

}  // namespace
}  // namespace trovex
