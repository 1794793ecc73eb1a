#include "bulletin/bulletin_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using namespace std::string_literals;
using testing::MakeRecord;
using testing::PathExists;
using testing::ReadFile;
using testing::RecordsFile;
using testing::TempDir;
using testing::WriteFile;

std::string Line(int times, char byte) { return std::string(times, byte); }

// The fixed lines, as a sysop's other tools expect them, CR LF included.
const std::string kTop = "@X08\xDA" + Line(76, '\xC4') + "\xBF\r\n";
const std::string kColumns =
    "@X08\xB3 @X0F"
    "Caller Name           # Calls      Time   Baud Sec Upl Dwn Msg Pag Tme Flg "
    "@X08\xB3\r\n";
const std::string kSeparator = "@X08\xC3" + Line(76, '\xC4') + "\xB4\r\n";
const std::string kTotalsSeparator =
    "@X08\xC3" + Line(35, '\xC4') + "@X0F Totals @X08" + Line(33, '\xC4') + "\xB4\r\n";
const std::string kBottom = "@X08\xC0" + Line(76, '\xC4') + "\xD9\r\n";
const std::string kFooter = "@X0ETROVEX v 1.04\r\n";
const std::string kZeroTotals =
    "@X08\xB3   @X0ECalls:@X0A   0  @X0EUpl:@X0A   0  @X0EDwn:@X0A   0  @X0EMsg:@X0A   0  "
    "@X0ETme:@X0A   0  @X0ENew:@X0A   0  @X0ECar:@X0A   0  @X08 \xB3\r\n";

CallRecord SampleCaller() {
  CallRecord r = MakeRecord("SAMPLE CALLER", 50700, 3);
  r.Baud.Put("14400");
  r.Security.Put("10");
  r.Uploads = 2;
  r.Downloads = 15;
  r.Messages = 1;
  r.Pages = 0;
  r.Minutes = 47;
  r.Flags.Put("N.C");
  return r;
}

const std::string kSampleRow =
    "@X08\xB3 @X0FSAMPLE CALLER            @X0C   3     @X0C14:05 @X0A 14400@X0E  10@X0F   2"
    "@X0A  15@X0E   1@X0F   0@X0A  47 @X0EN.C @X08\xB3";

TEST(BulletinLinesTest, TheWorkedExampleByteForByte) {
  EXPECT_EQ(CallerRow(SampleCaller()), kSampleRow);
  EXPECT_EQ(kSampleRow.size(), 130u);
  CallTotals totals;
  totals.TotalCalls = 27;
  totals.TotalUploads = 5;
  totals.TotalDownloads = 31;
  totals.TotalMessages = 4;
  totals.TotalMinutes = 1234;
  totals.NewUserCount = 2;
  totals.CarrierLostCount = 3;
  totals.TotalPages = 99;         // not shown
  totals.PasswordFailCount = 98;  // not shown
  const std::string expected =
      "@X08\xB3   @X0ECalls:@X0A  27  @X0EUpl:@X0A   5  @X0EDwn:@X0A  31  @X0EMsg:@X0A   4  "
      "@X0ETme:@X0A%234  @X0ENew:@X0A   2  @X0ECar:@X0A   3  @X08 \xB3";
  EXPECT_EQ(TotalsLine(totals), expected);
  EXPECT_EQ(expected.size(), 142u);
}

// Every framed line shows 78 columns: its bytes without the colour codes.
size_t Shown(std::string line) {
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line.resize(line.size() - 2);
  for (size_t at; (at = line.find("@X")) != std::string::npos;) line.erase(at, 4);
  return line.size();
}

TEST(BulletinLinesTest, EveryFramedLineShows78Columns) {
  std::vector<std::string> top = TableTop();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0] + "\r\n", kTop);
  EXPECT_EQ(top[1] + "\r\n", kColumns);
  EXPECT_EQ(top[2] + "\r\n", kSeparator);
  std::vector<std::string> bottom = TableBottom(CallTotals{});
  ASSERT_EQ(bottom.size(), 4u);
  EXPECT_EQ(bottom[0] + "\r\n", kTotalsSeparator);
  EXPECT_EQ(bottom[1] + "\r\n", kZeroTotals);
  EXPECT_EQ(bottom[2] + "\r\n", kBottom);
  EXPECT_EQ(bottom[3] + "\r\n", kFooter);
  EXPECT_EQ(std::vector<size_t>({top[0].size(), top[1].size(), top[2].size(), bottom[0].size(),
                                 bottom[2].size(), bottom[3].size()}),
            std::vector<size_t>({82, 90, 82, 90, 82, 17}));
  CallRecord blank_baud = SampleCaller();
  blank_baud.Baud.Put("");
  for (const std::string& line : {kTop, kColumns, kSeparator, kTotalsSeparator, kZeroTotals,
                                  kBottom, kSampleRow, CallerRow(blank_baud)}) {
    EXPECT_EQ(Shown(line), 78u) << line;
  }
}

TEST(BulletinLinesTest, RowCells) {
  CallRecord r = SampleCaller();
  r.Security.Put("Ukn");
  r.LoginTime = 0;
  r.Calls = 999;
  const std::string row = CallerRow(r);
  EXPECT_NE(row.find("@X0C 999     @X0C00:00 "), std::string::npos) << row;
  EXPECT_NE(row.find("@X0E   0@X0F"), std::string::npos) << row;
  r.Security.Put("255");
  EXPECT_NE(CallerRow(r).find("@X0E 255@X0F"), std::string::npos);
}

TEST(FormatNumberCellTest, FourCharactersWithASignPosition) {
  struct Case {
    int16_t value;
    std::string cell;
  } cases[] = {{0, "   0"},    {5, "   5"},     {42, "  42"},    {999, " 999"},  {1000, "%000"},
               {1234, "%234"}, {12345, "%345"}, {-5, "  -5"},    {-123, "-123"}, {-1234, "%234"},
               {1500, "%500"}, {32767, "%767"}, {-32768, "%768"}};
  for (const Case& c : cases) EXPECT_EQ(FormatNumberCell(c.value), c.cell) << c.value;
}

TEST(FormatBaudCellTest, TrimmedAndRightAligned) {
  struct Case {
    std::string field;
    std::string cell;
  } cases[] = {{"      ", "      "}, {"\0\0\0\0\0\0"s, "      "}, {"2400\0\0"s, "  2400"},
               {"2400  ", "  2400"}, {" 9600 ", "  9600"},        {"14400 ", " 14400"},
               {"115200", "115200"}};
  for (const Case& c : cases) {
    FixedField<6> baud;
    for (size_t i = 0; i < 6; ++i) baud[i] = c.field[i];
    EXPECT_EQ(FormatBaudCell(baud), c.cell) << c.field;
  }
}

// The bulletin rewritten as the run rewrites it: its rows read from the call database (open,
// its reads going to the file), which is let go before the bulletin is written.
BulletinOutcome Rewrite(const Env& env, const Settings& settings, const CallTotals& totals) {
  std::optional<BulletinRows> rows;
  {
    OpenResult database = env.files.Open(settings.DatabasePath, Access::kRead, Share::kDenyNone);
    rows = ListBulletinRows(database.file.get(), settings);
  }
  return WriteBulletin(env, settings, rows, totals);
}

class BulletinTest : public ::testing::Test {
 protected:
  // The run has recorded its call before the bulletin: the day's database is there.
  BulletinTest() { WriteFile(dir_.File("QUILMA.DB"), ""); }
  std::string Write(const Settings& settings, const CallTotals& totals = {}) {
    outcome_ = Rewrite(t_.env, settings, totals);
    return PathExists(dir_.File("BULLETIN")) ? ReadFile(dir_.File("BULLETIN")) : "(none)";
  }
  // Another node holding the bulletin, in this process: open file description locks exclude
  // each other within one process too.
  OpenResult Hold() {
    return SystemFileSystem().Open(dir_.File("BULLETIN"), Access::kReadWrite, Share::kDenyAll);
  }
  Settings SettingsWithHeader(const std::string& header_bytes) {
    WriteFile(dir_.File("HEADER"), header_bytes);
    return testing::SettingsIn(dir_);
  }
  std::string Table(const std::string& rows) const {
    return kTop + kColumns + kSeparator + rows + kTotalsSeparator + kZeroTotals + kBottom + kFooter;
  }
  TempDir dir_;
  testing::FaultyFileSystem files_;  // no faults unless a test sets some
  testing::TestEnv t_{files_};
  BulletinOutcome outcome_ = BulletinOutcome::kNotOpened;
};

TEST_F(BulletinTest, HeaderSection) {
  struct Case {
    std::string name;
    std::string header;  // "(none)": no header file
    std::string section;
  } cases[] = {
      {"no header file", "(none)", "@CLS@\r\n"},
      {"zero bytes", "", ""},
      {"two lines and a Ctrl-Z", "Welcome\r\nto the board\r\n\x1A", "Welcome\r\nto the board\r\n"},
      {"last line without line end", "Welcome\r\nto the board", "Welcome\r\nto the board\r\n"},
      {"trailing blanks and colour codes", "@X0EToday's callers   \r\n\r\n@X0F\r\n",
       "@X0EToday's callers   \r\n\r\n@X0F\r\n"},
      {"cut by a Ctrl-Z", "Welc\x1Aome\r\n", "Welc\r\n"},
      {"lone LF kept", "a\nb\r\n", "a\nb\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir_.File("HEADER").c_str());
    Settings settings =
        c.header == "(none)" ? testing::SettingsIn(dir_) : SettingsWithHeader(c.header);
    EXPECT_EQ(Write(settings), c.section + Table(""));
  }
}

// A header that names the bulletin is an empty header: copied into itself, the bulletin would
// grow by its own size on every run.
TEST_F(BulletinTest, AHeaderThatIsTheBulletinIsEmpty) {
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile({SampleCaller()}));
  for (const std::string& header : {dir_.File("BULLETIN"), dir_.path() + "/./BULLETIN"}) {
    SCOPED_TRACE(header);
    WriteFile(dir_.File("BULLETIN"), "the old bulletin\r\n");
    Settings settings = testing::SettingsIn(dir_);
    settings.HeaderPath = header;
    settings.HeaderPresent = true;
    EXPECT_TRUE(HeaderIsBulletin(t_.env.files, settings, t_.env.files.Look(settings.BulletinPath)));
    for (int run = 1; run <= 3; ++run) {
      EXPECT_EQ(Write(settings), Table(kSampleRow + "\r\n")) << run;
      EXPECT_EQ(outcome_, BulletinOutcome::kWritten);
    }
  }
}

TEST_F(BulletinTest, RowsLatestFirst) {
  CallRecord early = MakeRecord("EARLY BIRD", 29520, 1);
  CallRecord late = MakeRecord("NIGHT OWL", 82800, 2);
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile({early, SampleCaller(), late}));
  struct Case {
    int16_t callers_to_list;
    std::string rows;
  } cases[] = {
      {0, CallerRow(late) + "\r\n" + kSampleRow + "\r\n" + CallerRow(early) + "\r\n"},  // all
      {5, CallerRow(late) + "\r\n" + kSampleRow + "\r\n" + CallerRow(early) + "\r\n"},
      {2, CallerRow(late) + "\r\n" + kSampleRow + "\r\n"},
      {-3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callers_to_list);
    EXPECT_EQ(Write(testing::SettingsIn(dir_, c.callers_to_list)), "@CLS@\r\n" + Table(c.rows));
    EXPECT_EQ(outcome_, BulletinOutcome::kWritten);
  }
}

// The rows of callers who logged in at these times, one record each ("CALLER 1" in the
// first), listed in this order of their record numbers.
std::string RowsOf(const std::vector<int32_t>& login_times, const std::vector<int>& order) {
  std::string rows;
  for (int number : order) {
    rows +=
        CallerRow(MakeRecord("CALLER " + std::to_string(number), login_times[number - 1])) + "\r\n";
  }
  return rows;
}

std::string DatabaseOf(const std::vector<int32_t>& login_times) {
  std::vector<CallRecord> records;
  for (size_t i = 0; i < login_times.size(); ++i) {
    records.push_back(MakeRecord("CALLER " + std::to_string(i + 1), login_times[i]));
  }
  return RecordsFile(records);
}

// Four callers of one minute, one earlier and one later: the quicksort lists them 3, 4, 6, 2,
// 1, 5, an order that is not its own inverse, so a row put in the place of the record of the
// same number shows.
const std::vector<int32_t> kLoginsWithTies = {36000, 36000, 39600, 36000, 30000, 36000};

// Each row is its own record's, in the selection's order, equal login times included,
// whatever the file's order of the records: a record read into another's row would show.
TEST_F(BulletinTest, RowsInTheSelectionsOrder) {
  struct Case {
    std::vector<int32_t> login_times;
    int16_t callers_to_list;
    std::vector<int> order;
  } cases[] = {
      {{6000, 18000, 12000}, 0, {2, 3, 1}},
      {kLoginsWithTies, 0, {3, 4, 6, 2, 1, 5}},
      {kLoginsWithTies, 6, {3, 4, 6, 2, 1, 5}},
      {kLoginsWithTies, 3, {3, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.order));
    WriteFile(dir_.File("QUILMA.DB"), DatabaseOf(c.login_times));
    EXPECT_EQ(Write(testing::SettingsIn(dir_, c.callers_to_list)),
              "@CLS@\r\n" + Table(RowsOf(c.login_times, c.order)));
  }
}

// Another node empties the database between the selection and the read of the rows: the rows
// of the records cut away are left out, and those of the records still there keep their order.
TEST_F(BulletinTest, RecordsCutAwayAfterTheSelectionAreLeftOut) {
  WriteFile(dir_.File("QUILMA.DB"), DatabaseOf(kLoginsWithTies));
  struct Case {
    int64_t records_kept;
    int16_t callers_to_list;
    std::vector<int> order;
  } cases[] = {
      {3, 0, {3, 2, 1}},
      {3, 3, {3}},
      {5, 0, {3, 4, 2, 1, 5}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.order));
    testing::FaultyFileSystem files;
    files.empty_reads_of = "QUILMA.DB";
    files.empty_reads_on_open = 1;
    files.empty_reads_after = 2;  // the selection's: the count's last record, then the records
    files.empty_keeps = c.records_kept * kCallRecordSize;
    testing::TestEnv t(files);
    const Settings settings = testing::SettingsIn(dir_, c.callers_to_list);
    EXPECT_EQ(Rewrite(t.env, settings, {}), BulletinOutcome::kWritten);
    EXPECT_EQ(ReadFile(dir_.File("BULLETIN")),
              "@CLS@\r\n" + Table(RowsOf(kLoginsWithTies, c.order)));
  }
}

TEST_F(BulletinTest, TotalsComeFromTheRunNotFromTheRows) {
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile({SampleCaller()}));
  CallTotals totals;
  totals.TotalMinutes = 1500;
  std::string bulletin = Write(testing::SettingsIn(dir_, 1), totals);
  EXPECT_NE(bulletin.find("@X0ETme:@X0A%500  "), std::string::npos);
  EXPECT_NE(bulletin.find("@X0ECalls:@X0A   0  "), std::string::npos);
}

TEST_F(BulletinTest, AnEmptyDatabaseGivesATableWithoutRows) {
  EXPECT_EQ(Write(testing::SettingsIn(dir_)), "@CLS@\r\n" + Table(""));
}

TEST_F(BulletinTest, EndsRightAfterTheFooterOverAnOlderLongerBulletin) {
  WriteFile(dir_.File("BULLETIN"), std::string(20000, 'x'));
  // Another process holds the bulletin while it is emptied and lets go before the next try.
  OpenResult other = Hold();
  ASSERT_NE(other.file, nullptr);
  t_.clock.on_pause = [&] { other.file.reset(); };
  EXPECT_EQ(Write(testing::SettingsIn(dir_)), "@CLS@\r\n" + Table(""));
  EXPECT_EQ(t_.clock.pauses, std::vector<int>{18});
}

TEST_F(BulletinTest, ARowWhoseRecordIsGoneIsLeftOut) {
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile({SampleCaller()}));
  files_.empty_reads_of = "QUILMA.DB";
  files_.empty_reads_on_open = 1;  // the bulletin's own open; the selection still reads it
  EXPECT_EQ(Write(testing::SettingsIn(dir_)), "@CLS@\r\n" + Table(""));
}

TEST_F(BulletinTest, ABulletinHeldThroughoutKeepsWhatItHad) {
  WriteFile(dir_.File("BULLETIN"), "the old bulletin\r\n");
  files_.watch = "BULLETIN";
  OpenResult other = Hold();
  ASSERT_NE(other.file, nullptr);
  const Settings settings = testing::SettingsIn(dir_);
  outcome_ = Rewrite(t_.env, settings, {});
  other.file.reset();  // on Windows nothing else reads a file held like this
  EXPECT_EQ(ReadFile(dir_.File("BULLETIN")), "the old bulletin\r\n");
  EXPECT_EQ(files_.watched, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(t_.clock.pauses, (std::vector<int>{18, 18}));
  EXPECT_EQ(outcome_, BulletinOutcome::kHeld);
}

// Two nodes make a board's first bulletin at once: the one whose create finds the file the
// other has just made writes it all the same, rather than leave it empty.
TEST_F(BulletinTest, ABoardsFirstBulletinMadeMeanwhileByAnotherNodeIsWritten) {
  // Another node makes the bulletin right after an open of it has found none.
  class MadeMeanwhile : public testing::FaultyFileSystem {
   public:
    OpenResult Open(const std::string& path, Access access, Share share) override {
      OpenResult opened = FaultyFileSystem::Open(path, access, share);
      if (opened.file == nullptr && path == bulletin && !made) {
        made = true;
        WriteFile(path, "");
      }
      return opened;
    }
    std::string bulletin;
    bool made = false;
  } files;
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile({SampleCaller()}));
  const Settings settings = testing::SettingsIn(dir_);
  files.bulletin = settings.BulletinPath;
  testing::TestEnv t(files);
  EXPECT_EQ(Rewrite(t.env, settings, {}), BulletinOutcome::kWritten);
  EXPECT_TRUE(files.made);
  EXPECT_EQ(ReadFile(dir_.File("BULLETIN")), "@CLS@\r\n" + Table(kSampleRow + "\r\n"));
}

TEST_F(BulletinTest, AnOpenFailureOfAnotherKindIsGivenUpAtOnce) {
  Settings settings = testing::SettingsIn(dir_);
  settings.BulletinPath = dir_.File("gone/BULLETIN");
  Write(settings);
  EXPECT_EQ(outcome_, BulletinOutcome::kNotOpened);
  EXPECT_TRUE(t_.clock.pauses.empty());
}

// Whatever of the header or the database cannot be read, the old bulletin stays whole: the
// callers never see one without its rows or its header.
TEST_F(BulletinTest, AReadThatFailsKeepsTheOldBulletin) {
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile({SampleCaller(), MakeRecord("TWO", 3600)}));
  struct Case {
    std::string name;
    std::string file;
    int64_t from;
    bool length;
    int on_open;
    int good_reads = 0;
  } cases[] = {
      {"the header's first block", "HEADER", 0, false, 1},
      {"the header's second block", "HEADER", 70000, false, 1},
      {"the database's length", "QUILMA.DB", 0, true, 1},
      // The selection's count (its last record) and records, then the listed rows.
      {"its last record", "QUILMA.DB", 0, false, 1},
      {"the selection's read", "QUILMA.DB", 0, false, 1, 1},
      {"the listed rows' records", "QUILMA.DB", 0, false, 1, 2},
  };
  // Written in place too: a header longer than a block is read while the bulletin is written.
  for (bool replaces : {SystemFileSystem().ReplacesOpenFiles(), false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (replaces ? ", replaced whole" : ", written in place"));
      WriteFile(dir_.File("BULLETIN"), "the old bulletin\r\n");
      testing::FaultyFileSystem files;
      files.replaces_open_files = replaces;
      files.fail_reads_of = c.file;
      files.fail_reads_from = c.from;
      files.fail_length = c.length;
      files.fail_reads_on_open = c.on_open;
      files.reads_before_failing = c.good_reads;
      testing::TestEnv t(files);
      const Settings settings = SettingsWithHeader("@CLS@\r\n" + std::string(70000, '-') + "\r\n");
      EXPECT_EQ(Rewrite(t.env, settings, {}), BulletinOutcome::kNotRead);
      EXPECT_EQ(ReadFile(dir_.File("BULLETIN")), "the old bulletin\r\n");
      EXPECT_EQ(testing::DirectoryEntries(dir_),
                (std::vector<std::string>{"BULLETIN", "HEADER", "QUILMA.DB"}));
    }
  }
}

// A board's first bulletin, just made, whose header cannot be read: no empty bulletin is
// left for the host to show its callers. Where a held file cannot be renamed over (Windows),
// it cannot be removed under the hold either, and the empty one stays.
TEST_F(BulletinTest, ABoardsFirstBulletinThatCannotBeWrittenLeavesNoEmptyOne) {
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile({SampleCaller()}));
  const Settings settings = SettingsWithHeader("@X0E  Welcome\r\n");
  files_.fail_reads_of = "HEADER";
  files_.fail_reads_on_open = 1;
  EXPECT_EQ(Rewrite(t_.env, settings, {}), BulletinOutcome::kNotRead);
  if (SystemFileSystem().ReplacesOpenFiles()) {
    EXPECT_FALSE(PathExists(dir_.File("BULLETIN")));
  } else {
    EXPECT_EQ(ReadFile(dir_.File("BULLETIN")), "");
  }
  EXPECT_EQ(testing::DirectoryEntries(dir_).size(),
            SystemFileSystem().ReplacesOpenFiles() ? 2u : 3u);  // the database and the header
  files_.fail_reads_of = "";
  EXPECT_EQ(Rewrite(t_.env, settings, {}), BulletinOutcome::kWritten);
  EXPECT_EQ(ReadFile(dir_.File("BULLETIN")).substr(0, 15), "@X0E  Welcome\r\n");
}

// Where an open file refuses a rename (Windows), the bulletin is written in place under the
// hold, and still ends right after the footer.
TEST_F(BulletinTest, WrittenInPlaceWhereAFileCannotBeRenamedOver) {
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile({SampleCaller()}));
  WriteFile(dir_.File("BULLETIN"), std::string(300000, 'x'));
  files_.replaces_open_files = false;
  EXPECT_EQ(Write(testing::SettingsIn(dir_)), "@CLS@\r\n" + Table(kSampleRow + "\r\n"));
  EXPECT_EQ(outcome_, BulletinOutcome::kWritten);
  EXPECT_EQ(testing::DirectoryEntries(dir_), (std::vector<std::string>{"BULLETIN", "QUILMA.DB"}));
}

// A new bulletin that a run killed while writing it left beside the old one (or a node of the
// other kind on the same share) goes with the next rewrite, whether the bulletin is replaced
// whole or written in place.
TEST_F(BulletinTest, ANewBulletinLeftBesideTheOldOneGoes) {
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile({SampleCaller()}));
  for (bool replaces : {SystemFileSystem().ReplacesOpenFiles(), false}) {
    SCOPED_TRACE(replaces ? "replaced whole" : "written in place");
    WriteFile(dir_.File("BULLETIN"), "the old bulletin\r\n");
    WriteFile(dir_.File("BULLETIN.NEW"), "cut short by a kill");
    files_.replaces_open_files = replaces;
    EXPECT_EQ(Write(testing::SettingsIn(dir_)), "@CLS@\r\n" + Table(kSampleRow + "\r\n"));
    EXPECT_EQ(testing::DirectoryEntries(dir_), (std::vector<std::string>{"BULLETIN", "QUILMA.DB"}));
  }
}

// A record of zeros at the end is an append a power cut tore: no row.
TEST_F(BulletinTest, ATornAppendAtTheEndIsNoRow) {
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile({SampleCaller()}) + std::string(55, '\0'));
  EXPECT_EQ(Write(testing::SettingsIn(dir_)), "@CLS@\r\n" + Table(kSampleRow + "\r\n"));
}

}  // namespace
}  // namespace trovex
