// A caller's name is his own text: whatever "@" codes of the host it holds, the bulletin, the
// top-callers display file, the terminal preview and the web page show it as text, in its
// 25 columns, and the sysop's header keeps its codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

// Runs the same three caller names through the two display files the program writes, then opens
// each file in a terminal. Every check is made twice: the file's raw bytes are compared with
// `cell`, and the rendered screen with `shown`. All lengths come from `name`, which has one byte
// per column.
struct NameCase {
  std::string name;
  // The byte \xA6 stands in for an "@" one for one, so a cell is as long as its name and the row's
  // columns hold.
  std::string cell;   // the name's 25 bytes in the row
  std::string shown;  // the name as a terminal shows it, UTF-8
};

// The first literal is split after \xA6 because a hex escape would also take in the C of CLS. Only
// the "@" that opens a code is replaced: the one closing CLS@ stays.
const NameCase kNames[] = {
    {"@CLS@ HACKER", "\xA6" "CLS@ HACKER", "\u00AA" "CLS@ HACKER"},
    {"@X4FRED@X07 HERRING", "\xA6X4FRED\xA6X07 HERRING", "\u00AAX4FRED\u00AAX07 HERRING"},
    {"JOE@HOME @X", "JOE@HOME @X", "JOE@HOME @X"},  // begins no code: byte for byte
};

// The text must be 25 bytes or fewer, as the subtraction is unsigned and would wrap.
std::string Padded(std::string text) { return text + std::string(25 - text.size(), ' '); }

Screen Preview(const TempDir& dir, const std::string& file) {
  return RunInTerminal({.dir = dir.path(),
                        .args = {file},
                        .parent_env = NodeEnvironment(""),
                        .program = TrovexShowBinary()});
}

TEST(HostCodesTest, ANameShowsAsTextInTheBulletinAndItsPreview) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    Installation install;
    WriteFile(install.dir.File("HEADER"), "@X0E  Welcome@X0F here\r\n");
    WriteConfig(install.dir.File("TROVEX.CFG"), {.caller_log = install.dir.File("CALLER"),
                                                 .bulletin = install.dir.File("BULLETIN"),
                                                 .header = install.dir.File("HEADER"),
                                                 .work_directory = install.dir.path()});
    install.Log(LogPreamble() + LoggedCall(kFixtureDay.short_date, "14:05", 3, c.name));
    ASSERT_EQ(RunPlain(install.Run("3")).exit_code, 0);
    EXPECT_EQ(install.RecordedName(), c.name);  // recorded as the caller typed it
    const std::string bulletin = ReadFile(install.dir.File("BULLETIN"));
    EXPECT_EQ(bulletin.substr(0, 24), "@X0E  Welcome@X0F here\r\n");
    // Searching from the column title on skips the header; a missing title gives npos, which the
    // assertion below catches.
    const size_t row = bulletin.find("@X08\xB3 @X0F", bulletin.find("Caller Name"));
    ASSERT_NE(row, std::string::npos);
    // 10 bytes of codes, frame and space, the 25 of the name, then the 4 of the next colour code.
    EXPECT_EQ(bulletin.substr(row, 10 + 25 + 4), "@X08\xB3 @X0F" + Padded(c.cell) + "@X0C");
    EXPECT_EQ(bulletin.find("\r\n", row) - row, 130u);

    const Screen screen = Preview(install.dir, install.dir.File("BULLETIN"));
    EXPECT_EQ(screen.Row(1), "  Welcome here");
    EXPECT_EQ(screen.Row(2).substr(0, 3), "\u250C");
    const std::string cell = "\u2502 " + c.shown + std::string(25 - c.name.size(), ' ');
    EXPECT_EQ(screen.Row(5).substr(0, cell.size()), cell);
    EXPECT_EQ(screen.Row(5).substr(screen.Row(5).size() - 3), "\u2502");  // column 78
    // Columns 1 and 2 are the frame and a space. An obeyed @X4F would change the colour partway
    // through these 25.
    for (int column = 3; column <= 27; ++column) {
      EXPECT_EQ(screen.Colour(5, column), kSgrBrightWhite) << column;
    }
  }
}

TEST(HostCodesTest, ANameShowsAsTextInTheTopCallersFile) {
  TempDir dir;
  std::string exported;
  for (const NameCase& c : kNames) {
    exported += "\"" + c.name +
                "\",3,\"12-21-26\",\"10:00\",\"14400\",\"20\",1,0,0,0,40,\" \",\" \",\" \"\r\n";
  }
  // The totals agree with the three lines above: 3 x 3 calls is 9, 3 x 40 is 120.
  exported += "\"TOTALS FOR 12-21-26\",9,120,3,0,0,0,0,0,0\r\n";
  WriteFile(dir.File("12-21-26.CDF"), exported);
  ASSERT_EQ(RunPlain({.dir = dir.path(),
                      .args = {"--history", dir.path(), "--bulletin", dir.File("TOPCALL")},
                      .parent_env = NodeEnvironment(""),
                      .program = TrovexShowBinary()})
                .exit_code,
            0);
  const std::string file = ReadFile(dir.File("TOPCALL"));
  const Screen screen = Preview(dir, dir.File("TOPCALL"));
  EXPECT_EQ(screen.Row(1).substr(0, 3), "\u250C");  // nothing cleared it
  std::vector<std::string> rows;
  // The names tie at 3 calls each, so each is looked for in all three rows and no order is
  // assumed.
  for (int row = 6; row < 6 + 3; ++row) rows.push_back(screen.Row(row));
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(file.find(" @X0F" + Padded(c.cell) + "@X0C"), std::string::npos);
    bool shown = false;
    for (const std::string& row : rows) {
      shown = shown || row.find(" " + c.shown + std::string(25 - c.name.size(), ' ')) !=
                           std::string::npos;
      EXPECT_EQ(row.substr(row.size() - 3), "\u2502");
    }
    EXPECT_TRUE(shown);
  }
}

}  // namespace
}  // namespace trovex::testing
