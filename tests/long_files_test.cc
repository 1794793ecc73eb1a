// The TCAN file and the header through the real binary, however many lines they hold, and a
// header that names the bulletin itself, run after run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

// Around every count a 16-bit line number wraps at: negative, 0, 1.
constexpr int kLineCounts[] = {32767, 32768, 40000, 65535, 65536, 65537};

// A text file of n lines, each ended by CR LF: names of nobody who calls, the last one `last`.
std::string LinesEndingWith(int n, const std::string& last) {
  std::string text;
  for (int i = 1; i < n; ++i) text += "NOBODY " + std::to_string(i) + "\r\n";
  return text + last + "\r\n";
}

void Configure(const Installation& i, const std::string& header,
               const std::string& callers_to_list = "10") {
  WriteConfig(i.dir.File("TROVEX.CFG"), {.caller_log = i.dir.File("CALLER"),
                                         .bulletin = i.dir.File("BULLETIN"),
                                         .header = header,
                                         .exclusions = i.dir.File("TCAN"),
                                         .work_directory = i.dir.path(),
                                         .callers_to_list = callers_to_list});
}

TEST(LongFilesTest, ATcanFileOfAnyLengthIsReadWhole) {
  for (int lines : kLineCounts) {
    for (bool listed : {true, false}) {
      SCOPED_TRACE(std::to_string(lines) + (listed ? " lines, the caller on the last" : " lines"));
      Installation install;
      WriteFile(install.dir.File("TCAN"), LinesEndingWith(lines, listed ? "JOHN SMITH" : "NOBODY"));
      const PlainRun run = RunPlain(install.Run("3"));
      EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
      if (listed) {
        EXPECT_NE(run.output.find("CALLER JOHN SMITH excluded ...."), std::string::npos);
        EXPECT_FALSE(PathExists(install.dir.File("QUILMA.DB")));
        EXPECT_FALSE(PathExists(install.dir.File("BULLETIN")));
      } else {
        EXPECT_EQ(install.RecordedName(), "JOHN SMITH");
        EXPECT_TRUE(PathExists(install.dir.File("BULLETIN")));
      }
    }
  }
}

TEST(LongFilesTest, AHeaderOfAnyLengthIsCopiedWhole) {
  for (int lines : kLineCounts) {
    SCOPED_TRACE(lines);
    Installation install;
    const std::string header = LinesEndingWith(lines, "@X0ELAST LINE");
    WriteFile(install.dir.File("HEADER"), header);
    Configure(install, install.dir.File("HEADER"));
    const PlainRun run = RunPlain(install.Run("3"));
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    const std::string bulletin = ReadFile(install.dir.File("BULLETIN"));
    EXPECT_EQ(bulletin.substr(0, header.size()), header);
    EXPECT_EQ(bulletin.substr(header.size(), 5), "@X08\xDA");  // the frame's top comes next
  }
}

// Named by its own path or by another name of the same file, the bulletin is no header: it
// would be copied into itself and grow by its own size on every call.
TEST(LongFilesTest, AHeaderThatIsTheBulletinLeavesItsSizeAsItIs) {
  struct Case {
    std::string name;
    std::string header;  // the header's path, in the installation's folder
  } cases[] = {
      {"the same path", "BULLETIN"},
      {"a symbolic link to it", "HEADER"},
      {"another spelling of its path", "sub/../BULLETIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    ASSERT_EQ(mkdir(install.dir.File("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink(install.dir.File("BULLETIN").c_str(), install.dir.File("HEADER").c_str()), 0);
    WriteFile(install.dir.File("BULLETIN"), "the old bulletin, 1,127 bytes of it\r\n");
    Configure(install, install.dir.File(c.header), "1");
    std::vector<size_t> sizes;
    for (int call = 1; call <= 3; ++call) {
      const std::string at = "15:0" + std::to_string(call);
      install.Log(ReadFile(install.dir.File("CALLER")) +
                  LoggedCall(kFixtureDay.short_date, at, 3, "CALLER " + std::to_string(call),
                             {EventLine("Minutes Used  10", at)}));
      const PlainRun run = RunPlain(install.Run("3", kFixtureDay.At("15:30")));
      EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
      const std::string bulletin = ReadFile(install.dir.File("BULLETIN"));
      EXPECT_EQ(bulletin.substr(0, 5), "@X08\xDA") << call;  // no header line, no @CLS@
      sizes.push_back(bulletin.size());
    }
    EXPECT_EQ(sizes, std::vector<size_t>(3, sizes[0]));
  }
}

}  // namespace
}  // namespace trovex::testing
