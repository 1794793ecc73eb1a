#include "calldb/export_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::MakeRecord;

// A record with every field set: the counters as given, the rest from the arguments.
CallRecord Record(std::string_view name, int32_t login_time, int16_t counter, std::string_view baud,
                  std::string_view security, std::string_view flags) {
  CallRecord r = MakeRecord(name, login_time, counter);
  r.Baud.Put(baud);
  r.Security.Put(security);
  r.Flags.Put(flags);
  r.Uploads = static_cast<int16_t>(counter + 1);
  r.Downloads = static_cast<int16_t>(counter + 2);
  r.Messages = static_cast<int16_t>(counter + 3);
  r.Pages = static_cast<int16_t>(counter + 4);
  r.Minutes = static_cast<int16_t>(counter + 5);
  return r;
}

// The lines as other tools read them, byte for byte.
TEST(ExportLineTest, TheLinesOfTheWire) {
  struct Case {
    CallRecord record;
    std::string line;
  } cases[] = {
      {MakeRecord("SAMPLE CALLER", 37800, 2),
       "\"SAMPLE CALLER\",2,\"01-01-94\",\"10:30\",\"14400\",\"20\",0,0,0,0,0,\" \",\" \",\" \""},
      {Record("  THE \"BOSS\"  ", 86399, -32768, " 2400", "100", "NPC"),
       "\"THE \"\"BOSS\"\"\",-32768,\"01-01-94\",\"23:59\",\"2400\",\"100\",-32767,-32766,-32765,"
       "-32764,-32763,\"C\",\"P\",\"N\""},
      // A security flag other than P sets none of the line's flags.
      {Record("ANN", 0, 32762, "", "", ".A."),
       "\"ANN\",32762,\"01-01-94\",\"00:00\",\"\",\"\","
       "32763,32764,32765,32766,32767,\" \",\" \",\" \""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExportRecordLine(c.record, "01-01-94"), c.line);
  }
  const CallTotals totals{1, 2, 3, 4, 5, 6, 7, 8, -9};
  // Calls, minutes, uploads, downloads, messages, pages, lost carriers, password failures and
  // new users.
  EXPECT_EQ(ExportTotalsLine(totals, "01-01-94"), "\"TOTALS FOR 01-01-94\",1,2,4,3,5,6,7,8,-9");
}

// Each record line reads back field by field, whatever its names and counters hold: quotes
// inside them, fields full to their last byte, counters at either end of 16 bits and ones
// that wrapped.
TEST(ExportLineTest, ARecordLineReadsBackFieldByField) {
  const std::string quotes(25, '"');
  struct Case {
    CallRecord record;
    std::string name, time, baud, security;
    bool carrier_lost, password_failed, new_user;
  } cases[] = {
      {Record("JOHN SMITH", 40000, 1, "14400", "20", "..."), "JOHN SMITH", "11:06", "14400", "20",
       false, false, false},
      {Record("THE \"BOSS\"", 37800, -1, "\"", "\"\"", "N.C"), "THE \"BOSS\"", "10:30", "\"",
       "\"\"", true, false, true},
      {Record(quotes, 359999, -32768, "\"\"\"\"\"\"", "\"\"\"", "NPC"), quotes, "99:59",
       "\"\"\"\"\"\"", "\"\"\"", true, true, true},
      {Record("  X,Y  ", -3600, 32762, " 9600 ", " 5", ".E."), "X,Y", "01:00", "9600", "5", false,
       false, false},
      {Record("MAX", 2147483647, 32767, "", "", ".P."), "MAX", "59652", "", "", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallRecord& r = c.record;
    const ExportLineRead read = ReadExportLine(ExportRecordLine(r, "12-31-99"));
    ASSERT_EQ(read.kind, ExportLineRead::Kind::kRecord);
    const ExportedRecord& e = read.record;
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.calls, r.Calls);
    EXPECT_EQ(e.day, "12-31-99");
    EXPECT_EQ(e.login_time, c.time);
    EXPECT_EQ(e.baud, c.baud);
    EXPECT_EQ(e.security, c.security);
    EXPECT_EQ(e.uploads, r.Uploads);
    EXPECT_EQ(e.downloads, r.Downloads);
    EXPECT_EQ(e.messages, r.Messages);
    EXPECT_EQ(e.pages, r.Pages);
    EXPECT_EQ(e.minutes, r.Minutes);
    EXPECT_EQ(e.carrier_lost, c.carrier_lost);
    EXPECT_EQ(e.password_failed, c.password_failed);
    EXPECT_EQ(e.new_user, c.new_user);
  }
}

TEST(ExportLineTest, ATotalsLineReadsBackFieldByField) {
  for (const CallTotals& t : {CallTotals{}, CallTotals{-32768, 32767, -1, 1, 2, 3, 4, 5, 6},
                              CallTotals{32767, -32768, 7, 8, 9, 10, 11, 12, -13}}) {
    const ExportLineRead read = ReadExportLine(ExportTotalsLine(t, "01-01-00"));
    ASSERT_EQ(read.kind, ExportLineRead::Kind::kTotals);
    EXPECT_EQ(read.totals.day, "01-01-00");
    EXPECT_EQ(read.totals.totals, t);
  }
}

// The day is a mm-dd-yy: a longer text is cut at its 8 bytes, so that no line passes the
// longest the writer has room for.
TEST(ExportLineTest, NoMoreOfTheDayThanItsEightBytes) {
  EXPECT_EQ(ReadExportLine(ExportRecordLine(MakeRecord("ANN"), "01-01-1994-AND-MORE")).record.day,
            "01-01-19");
  EXPECT_EQ(ReadExportLine(ExportTotalsLine({}, "01-01-1994-AND-MORE")).totals.day, "01-01-19");
}

TEST(ExportLineTest, LinesThatAreNeitherRecordNorTotals) {
  const std::string record = ExportRecordLine(MakeRecord("ANN"), "01-01-94");
  const std::string totals = ExportTotalsLine({}, "01-01-94");
  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"empty", ""},
      {"cut short", record.substr(0, record.size() - 4)},
      {"no closing quote", "\"ANN"},
      {"a byte after a closing quote", "\"ANN\"X,1"},
      {"a field too many", record + ",0"},
      {"a count no 16-bit counter holds", "\"ANN\",32768" + record.substr(7)},
      {"a count with a plus sign", "\"ANN\",+1" + record.substr(7)},
      {"a count of no digits", "\"ANN\"," + record.substr(7)},
      {"a totals line of another title", "\"TOTAL FOR 01-01-94\"" + totals.substr(21)},
      {"a totals line with a number that does not read", totals.substr(0, totals.size() - 1) + "x"},
      {"a totals line a field short", totals.substr(0, totals.size() - 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadExportLine(c.line).kind, ExportLineRead::Kind::kOther);
  }
  // Texts are not looked into: any bytes in the day, the time or a flag still make a record.
  const std::string odd = "\"ANN\",1,\"day\",\"\r\",\"\",\"\",0,0,0,0,0,\"\",\"PP\",\"\x1A\"";
  EXPECT_EQ(ReadExportLine(odd).kind, ExportLineRead::Kind::kRecord);
  EXPECT_EQ(ReadExportLine(odd).record.day, "day");
}

TEST(IsExportLineOfTest, TheCallersNameAndLoginTime) {
  const CallRecord call = MakeRecord("THE \"BOSS\"", 37800);  // 10:30
  const std::string line = ExportRecordLine(MakeRecord("THE \"BOSS\"", 37800, 3), "01-01-94");
  struct Case {
    std::string line;
    bool of_the_call;
  } cases[] = {
      {line, true},
      {ExportRecordLine(MakeRecord("THE \"BOSS\"", 37860), "01-01-94"), false},  // 10:31
      {ExportRecordLine(MakeRecord("THE \"BOSS\" JR", 37800), "01-01-94"), false},
      {ExportRecordLine(MakeRecord("THE BOSS", 37800), "01-01-94"), false},
      {ExportTotalsLine({}, "01-01-94"), false},
      {line.substr(0, 30), false},
      {"", false},
      // Only the head is looked at: the count is any text up to its comma, the day any 8
      // bytes, and nothing after the time matters.
      {"\"THE \"\"BOSS\"\"\",many,\"whenever\",\"10:30\",", true},
      {"\"THE \"\"BOSS\"\"\",3,\"01-01-1994\",\"10:30\",", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsExportLineOf(c.line, call), c.of_the_call);
  }
}

}  // namespace
}  // namespace trovex
