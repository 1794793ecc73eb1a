// trovex-show --html in a real browser: headless Chromium loads the page beside a small
// harness page that reads what it shows, cell for cell and colour by colour, and what it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

// Writes, one a line: "LINE\t" and each line of the page's text; "ELEMENT\t" and each
// element's tag; "COLOUR\t" and the colour of the first span holding each chosen text;
// "SCRIPT\t" and whatever a script of the page left in window.top.pwned.
constexpr const char* kHarness = R"(<!DOCTYPE html>
<html><body style="margin:0"><iframe id="page" src="page.html"
style="width:WIDTHpx;height:800px;border:0"></iframe><pre id="out"></pre>
<script>
const chosen = CHOSEN;
window.addEventListener('load', () => {
  const d = document.getElementById('page').contentDocument;
  const out = [];
  for (const line of d.querySelector('pre').innerText.split('\n')) out.push('LINE\t' + line);
  for (const e of d.querySelectorAll('*')) out.push('ELEMENT\t' + e.tagName);
  for (const text of chosen) {
    const span = [...d.querySelectorAll('span')].find(s => s.textContent.includes(text));
    out.push('COLOUR\t' + text + '\t' + (span ? getComputedStyle(span).color : 'none'));
  }
  out.push('TITLE\t' + d.title);
  const root = d.documentElement, pre = d.querySelector('pre');
  out.push('FITS\t' + (root.scrollWidth <= root.clientWidth) + ' ' + getComputedStyle(pre).fontSize);
  const updated = d.querySelector('p.updated');
  out.push('UPDATED\t' + (updated ? updated.textContent : 'none'));
  out.push('SCRIPT\t' + String(window.pwned));
  document.getElementById('out').textContent = out.join('\n');
});
</script></body></html>
)";

struct Loaded {
  std::vector<std::string> lines, elements, colours;
  std::string title, script;
  std::string fits;     // "true 7px": no line overflows the window, and the table's font size
  std::string updated;  // the page's "updated" line
};

// The text of the serialised DOM, its entities read once.
std::string Unescaped(const std::string& text) {
  const std::pair<std::string, char> entities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : entities) {
      if (text.compare(i, entity.size(), entity) == 0) {
        out += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Headless Chromium loads the harness page beside the page; gives the text the harness left
// in its <pre id="out">, its entities read, or "" when it left none.
std::string Harnessed(const TempDir& dir, const std::string& page, const std::string& harness) {
  WriteFile(dir.File("page.html"), page);
  WriteFile(dir.File("harness.html"), harness);
  std::vector<std::string> argv = {kChromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + dir.File("profile"),
                                   "--allow-file-access-from-files",
                                   "--virtual-time-budget=5000",
                                   "--dump-dom",
                                   "file://" + dir.File("harness.html")};
  if (geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");  // refused as root else
  Child chromium(argv, {"HOME=" + dir.path(), "TMPDIR=" + dir.path(), "PATH=/usr/bin:/bin"},
                 dir.path(), /*discard_stderr=*/true);
  const std::string dom = chromium.ReadAll();
  chromium.Wait();
  const size_t start = dom.find("<pre id=\"out\">");
  const size_t end = dom.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) return "";
  return Unescaped(dom.substr(start + 14, end - start - 14));
}

// The page in a window `width` CSS pixels wide.
Loaded Load(const TempDir& dir, const std::string& page, const std::string& chosen,
            int width = 1000) {
  std::string harness = kHarness;
  harness.replace(harness.find("CHOSEN"), 6, chosen);
  harness.replace(harness.find("WIDTH"), 5, std::to_string(width));
  const std::string out = Harnessed(dir, page, harness);
  Loaded loaded;
  if (out.empty()) return loaded;
  for (size_t from = 0, to; from <= out.size(); from = to + 1) {
    to = out.find('\n', from);
    if (to == std::string::npos) to = out.size();
    const std::string line = out.substr(from, to - from);
    const size_t tab = line.find('\t');
    const std::string kind = line.substr(0, tab), value = line.substr(tab + 1);
    if (kind == "LINE") loaded.lines.push_back(value.substr(0, value.find_last_not_of(' ') + 1));
    if (kind == "ELEMENT") loaded.elements.push_back(value);
    if (kind == "COLOUR") loaded.colours.push_back(value);
    if (kind == "TITLE") loaded.title = value;
    if (kind == "SCRIPT") loaded.script = value;
    if (kind == "FITS") loaded.fits = value;
    if (kind == "UPDATED") loaded.updated = value;
  }
  return loaded;
}

// The bulletin as trovex-show shows it on a terminal, row by row.
std::vector<std::string> InTerminal(const TempDir& dir, const std::string& bulletin) {
  Screen screen = RunInTerminal({.dir = dir.path(),
                                 .args = {bulletin},
                                 .parent_env = NodeEnvironment(""),
                                 .program = TrovexShowBinary()});
  std::vector<std::string> rows = screen.rows;
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string Html(const std::string& bulletin) {
  PlainRun run = RunPlain({.dir = "/",
                           .args = {"--html", bulletin},
                           .parent_env = NodeEnvironment(""),
                           .program = TrovexShowBinary()});
  EXPECT_EQ(run.exit_code, 0);
  return run.output;
}

class HtmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PathExists(kChromium)) GTEST_SKIP() << "chromium is not installed";
  }
  // A board whose one call is by `name`, with a header; gives its bulletin's path.
  std::string Board(const std::string& name, const std::string& header) {
    WriteFile(install_.dir.File("HEADER"), header);
    WriteConfig(install_.dir.File("TROVEX.CFG"), {.caller_log = install_.dir.File("CALLER"),
                                                  .bulletin = install_.dir.File("BULLETIN"),
                                                  .header = install_.dir.File("HEADER"),
                                                  .work_directory = install_.dir.path()});
    install_.Log(LogPreamble() + LoggedCall(kFixtureDay.short_date, "14:05", 3, name, {}, "2400"));
    EXPECT_NE(RunPlain(install_.Run("3")).output.find("Writing   BULLETIN"), std::string::npos);
    return install_.dir.File("BULLETIN");
  }
  Installation install_;
  TempDir browser_;
};

const std::vector<std::string> kPageElements = {"HTML",  "HEAD",  "META", "META", "META",
                                                "TITLE", "STYLE", "BODY", "PRE"};

// The page's own elements, the spans of the table, and the line saying when it was updated.
void ExpectOnlyThePagesOwnElements(const Loaded& page) {
  ASSERT_GT(page.elements.size(), kPageElements.size() + 1);
  for (size_t i = 0; i < page.elements.size(); ++i) {
    EXPECT_EQ(page.elements[i], i < kPageElements.size()        ? kPageElements[i]
                                : i + 1 == page.elements.size() ? "P"
                                                                : "SPAN")
        << i;
  }
}

TEST_F(HtmlTest, TheDemosBulletinShowsAsInTheTerminal) {
  const std::string bulletin =
      Board("JOHN SMITH", "@X0E  Welcome to the @X0FTROVEX@X0E board\r\n@X0A  Today:\r\n");
  const Loaded page =
      Load(browser_, Html(bulletin), R"(["JOHN SMITH", " 2400", "\u250c", "Welcome"])");
  const std::vector<std::string> terminal = InTerminal(browser_, bulletin);
  ASSERT_FALSE(terminal.empty());
  ASSERT_GE(page.lines.size(), terminal.size());
  for (size_t row = 0; row < terminal.size(); ++row) {
    EXPECT_EQ(page.lines[row], terminal[row]) << "row " << row + 1;
  }
  // @X0F white, @X0A light green, @X08 dark grey, @X0E yellow.
  EXPECT_EQ(page.colours,
            (std::vector<std::string>{"JOHN SMITH\trgb(255, 255, 255)", " 2400\trgb(85, 255, 85)",
                                      "\u250c\trgb(85, 85, 85)", "Welcome\trgb(255, 255, 85)"}));
  EXPECT_EQ(page.title, "Welcome to the TROVEX board");
  ExpectOnlyThePagesOwnElements(page);
}

// The 80 columns fit the window from a 360 px phone up, never larger than the terminal's
// own look; the page says when the bulletin was written, unless asked not to.
TEST_F(HtmlTest, FitsAPhoneAndSaysWhenItWasUpdated) {
  const std::string bulletin = Board("JOHN SMITH", "@X0E  Welcome to the board\r\n");
  // The bulletin as the call of 14:30 on the fixture day left it.
  const std::string when = kFixtureDay.At("14:30");
  // (libfaketime, where the test command moved the clock, leaves file times alone so.)
  ASSERT_EQ(std::system(("NO_FAKE_STAT=1 touch -d '" + when + "' '" + bulletin + "'").c_str()), 0);
  struct Case {
    int width;
    std::string fits;
  } cases[] = {{360, "true 6.9"}, {400, "true 7.8"}, {900, "true 16px"}};
  HostRun run{.dir = "/",
              .args = {"--html", bulletin},
              .parent_env = NodeEnvironment(""),
              .program = TrovexShowBinary()};
  run.parent_env.push_back("NO_FAKE_STAT=1");  // the file's own time, whatever the clock
  const std::string html = RunPlain(run).output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const Loaded page = Load(browser_, html, "[]", c.width);
    EXPECT_EQ(page.fits.substr(0, c.fits.size()), c.fits);
    EXPECT_EQ(page.updated, "updated 14:30, " + std::string(kFixtureDay.short_date));
  }
  PlainRun bare = RunPlain({.dir = "/",
                            .args = {"--html", "--no-updated", bulletin},
                            .parent_env = NodeEnvironment(""),
                            .program = TrovexShowBinary()});
  EXPECT_EQ(Load(browser_, bare.output, "[]").updated, "none");
}

// A header line wider than the screen goes on at the start of the next row, as the host's
// 80 columns show it: the page is never wider than the window, and shows the rows the
// terminal shows.
TEST_F(HtmlTest, AHeaderLineWiderThanTheScreenNeverWidensThePage) {
  std::string wide = "@X0E";
  for (int i = 0; i < 30; ++i) wide += "WIDE LINE" + std::to_string(i % 10);
  const std::string bulletin = Board("JOHN SMITH", wide + "\r\n@X0A  Today:\r\n");
  const Loaded page = Load(browser_, Html(bulletin), "[]", 1280);
  EXPECT_EQ(page.fits.substr(0, 4), "true") << page.fits;
  const std::vector<std::string> terminal = InTerminal(browser_, bulletin);
  ASSERT_GE(terminal.size(), 5u);
  ASSERT_GE(page.lines.size(), terminal.size());
  for (size_t row = 0; row < terminal.size(); ++row) {
    EXPECT_EQ(page.lines[row], terminal[row]) << "row " << row + 1;
  }
  EXPECT_EQ(page.lines[4].substr(0, 5), "  Tod") << "the 300 columns take four rows";
}

// Caller names and header lines are outside input: whatever they hold shows as text.
TEST_F(HtmlTest, NamesAndHeadersCannotAddMarkupOrScript) {
  const std::string name = "<script>pwned=1</script>&";  // 25 bytes, the field's width
  const std::string bulletin =
      Board(name,
            "<img src=x onerror=\"top.pwned=2\"><script>top.pwned=3</script> A&amp;B 'q'\x01\r\n"
            "\x1B[2J\x07<b>bold</b>\r\n");
  const Loaded page = Load(browser_, Html(bulletin), R"(["pwned=1"])");
  EXPECT_EQ(page.script, "undefined");
  ExpectOnlyThePagesOwnElements(page);
  const std::vector<std::string> terminal = InTerminal(browser_, bulletin);
  ASSERT_GE(page.lines.size(), terminal.size());
  for (size_t row = 0; row < terminal.size(); ++row) {
    EXPECT_EQ(page.lines[row], terminal[row]) << "row " << row + 1;
  }
  EXPECT_NE(page.lines[0].find("<script>top.pwned=3</script> A&amp;B 'q'\u263A"), std::string::npos)
      << page.lines[0];
  EXPECT_EQ(page.colours, std::vector<std::string>{"pwned=1\trgb(255, 255, 255)"});
}

// A name holding the host's codes clears nothing above its row and recolours nothing: the
// page keeps the header, the frame and the titles, and shows the name as text in white.
TEST_F(HtmlTest, ANameWithHostCodesShowsAsText) {
  struct Case {
    std::string name, shown, chosen;  // chosen: the shown name for the harness's script
  } cases[] = {{"@CLS@ HACKER", "\u00AA" "CLS@ HACKER", R"(["\u00AACLS@ HACKER"])"},
               {"@X4FRED@X07 HERRING", "\u00AAX4FRED\u00AAX07 HERRING",
                R"(["\u00AAX4FRED\u00AAX07 HERRING"])"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bulletin = Board(c.name, "@X0E  Welcome to the board\r\n");
    const Loaded page = Load(browser_, Html(bulletin), c.chosen);
    ASSERT_GE(page.lines.size(), 5u);
    EXPECT_EQ(page.lines[0], "  Welcome to the board");
    EXPECT_EQ(page.lines[2].substr(0, 15), "\u2502 Caller Name");
    const std::string cell = "\u2502 " + c.shown + std::string(25 - c.name.size(), ' ') + "   1";
    EXPECT_EQ(page.lines[4].substr(0, cell.size()), cell);
    EXPECT_EQ(page.lines[4].substr(page.lines[4].size() - 3), "\u2502");
    EXPECT_EQ(page.colours, std::vector<std::string>{c.shown + "\trgb(255, 255, 255)"});
  }
}

TEST_F(HtmlTest, AnUnreadableBulletinWritesNothingAndKeepsTheOldPage) {
  WriteFile(browser_.File("callers.html"), "the old page");
  PlainRun run = RunPlain(
      {.dir = browser_.path(),
       .args = {"--html", browser_.File("NO BULLETIN"), "-o", browser_.File("callers.html")},
       .parent_env = NodeEnvironment(""),
       .program = TrovexShowBinary()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(ReadFile(browser_.File("callers.html")), "the old page");
  const std::string bulletin = Board("JOHN SMITH", "Hello\r\n");
  run = RunPlain({.dir = browser_.path(),
                  .args = {"--html", "--title", "Our <callers>", bulletin, "-o",
                           browser_.File("callers.html")},
                  .parent_env = NodeEnvironment(""),
                  .program = TrovexShowBinary()});
  EXPECT_EQ(run.exit_code, 0);
  const std::string written = ReadFile(browser_.File("callers.html"));
  EXPECT_NE(written.find("<title>Our &lt;callers&gt;</title>"), std::string::npos);
  EXPECT_EQ(written.substr(written.size() - 8), "</html>\n");
  EXPECT_EQ(DirectoryEntries(browser_), std::vector<std::string>{"callers.html"});
}

// Publishing the page with -o, as every node's batch file does after its call.
class PublishTest : public ::testing::Test {
 protected:
  // trovex-show --history of the work folder in the given form, its standard error with its
  // output.
  PlainRun HistoryOf(const std::string& work, const std::vector<std::string>& form) const {
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" 2>&1", TrovexShowBinary(),
                                     "--history", work};
    args.insert(args.end(), form.begin(), form.end());
    return RunPlain({.dir = dir_.path(),
                     .args = args,
                     .parent_env = NodeEnvironment(""),
                     .program = "/bin/sh"});
  }
  PlainRun Publish(const std::string& bulletin, const std::string& page) const {
    return RunPlain({.dir = dir_.path(),
                     .args = {"--html", bulletin, "-o", page},
                     .parent_env = NodeEnvironment(""),
                     .program = TrovexShowBinary(),
                     .discard_stderr = true});
  }
  std::string Page(const std::string& bulletin) const {
    return RunPlain({.dir = dir_.path(),
                     .args = {"--html", bulletin},
                     .parent_env = NodeEnvironment(""),
                     .program = TrovexShowBinary()})
        .output;
  }
  TempDir dir_;
};

// Two nodes publishing at the same moment, a few hundred times, while a visitor's server
// reads the page: every read finds one whole page, never a cut or an empty one, and no run
// fails or leaves a file behind.
TEST_F(PublishTest, NodesPublishingAtOnceNeverLeaveAVisitorAPartOfAPage) {
  WriteFile(dir_.File("BULLETIN1"), "@CLS@\r\n@X0ENode one\r\n" + std::string(9000, 'a') + "\r\n");
  WriteFile(dir_.File("BULLETIN2"), "@CLS@\r\n@X0FNode two\r\n" + std::string(5000, 'b') + "\r\n");
  const std::string pages[] = {Page(dir_.File("BULLETIN1")), Page(dir_.File("BULLETIN2"))};
  ASSERT_NE(pages[0], pages[1]);
  const std::string page = dir_.File("callers.html");
  ASSERT_EQ(Publish(dir_.File("BULLETIN1"), page).exit_code, 0);
  std::atomic<bool> done{false};
  std::atomic<int> failed_runs{0}, reads{0}, bad_reads{0};
  auto node = [&](const std::string& bulletin) {
    for (int i = 0; i < 150; ++i) {
      if (Publish(bulletin, page).exit_code != 0) ++failed_runs;
    }
  };
  std::thread visitor([&] {
    while (!done) {
      const std::string read = ReadFile(page);
      ++reads;
      if (read != pages[0] && read != pages[1]) ++bad_reads;
    }
  });
  std::thread one(node, dir_.File("BULLETIN1")), two(node, dir_.File("BULLETIN2"));
  one.join();
  two.join();
  done = true;
  visitor.join();
  EXPECT_EQ(failed_runs, 0);
  EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 0);
  EXPECT_EQ(DirectoryEntries(dir_),
            (std::vector<std::string>{"BULLETIN1", "BULLETIN2", "callers.html"}));
}

// The new page is readable by whoever read the old one (a strict umask, a group of the web
// server's), and a page that is a link stays a link to the page replaced.
TEST_F(PublishTest, TheNewPageKeepsTheOldOnesModeGroupAndLink) {
  WriteFile(dir_.File("BULLETIN"), "@CLS@\r\nHello\r\n");
  const std::string expected = Page(dir_.File("BULLETIN"));
  std::filesystem::create_directory(dir_.File("www"));
  WriteFile(dir_.File("www/callers.html"), "the old page");
  const gid_t group = getuid() == 0 ? 65534 : getgid();
  ASSERT_EQ(chown(dir_.File("www/callers.html").c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(chmod(dir_.File("www/callers.html").c_str(), 0644), 0);
  ASSERT_EQ(symlink("www/callers.html", dir_.File("page.html").c_str()), 0);
  const mode_t mask = umask(077);
  const PlainRun run = Publish(dir_.File("BULLETIN"), dir_.File("page.html"));
  umask(mask);
  EXPECT_EQ(run.exit_code, 0);
  struct stat link, target;
  ASSERT_EQ(lstat(dir_.File("page.html").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(stat(dir_.File("www/callers.html").c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 07777, 0644u);
  EXPECT_EQ(target.st_gid, group);
  EXPECT_EQ(ReadFile(dir_.File("www/callers.html")), expected);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("www")),
                          std::filesystem::directory_iterator()),
            1);
}

// A page that cannot be written leaves the old one and nothing beside it.
TEST_F(PublishTest, APageThatCannotBeWrittenKeepsTheOldOne) {
  WriteFile(dir_.File("BULLETIN"), "@CLS@\r\nHello\r\n");
  std::filesystem::create_directory(dir_.File("page.html"));
  EXPECT_EQ(Publish(dir_.File("BULLETIN"), dir_.File("page.html")).exit_code, 1);
  EXPECT_EQ(Publish(dir_.File("BULLETIN"), dir_.File("gone/page.html")).exit_code, 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("page.html")));
  EXPECT_EQ(DirectoryEntries(dir_), (std::vector<std::string>{"BULLETIN", "page.html"}));
}

// A page that cannot be put in place whole, or whose place a power cut could still take back,
// fails the run, and leaves nothing beside the page.
TEST_F(PublishTest, APageNotReplacedWholeAndSafelyIsAFailure) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char* name;
    std::vector<std::string> fault;
    bool replaced;
  } cases[] = {
      {"the new page's sync", {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1"}, false},
      {"the rename",
       {"-e", "trace=rename,renameat,renameat2", "-e",
        "inject=rename,renameat,renameat2:error=EIO"},
       false},
      {"the folder's sync after the rename",
       {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=2"},
       true},
  };
  WriteFile(dir_.File("BULLETIN"), "@CLS@\r\nHello\r\n");
  const std::string page = dir_.File("callers.html"), expected = Page(dir_.File("BULLETIN"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(page, "the old page\n");
    std::vector<std::string> args = {"-qq", "-o", "/dev/null"};
    args.insert(args.end(), c.fault.begin(), c.fault.end());
    args.insert(args.end(), {TrovexShowBinary(), "--html", dir_.File("BULLETIN"), "-o", page});
    EXPECT_EQ(RunPlain({.dir = dir_.path(),
                        .args = args,
                        .parent_env = TracedNodeEnvironment(""),
                        .program = "/usr/bin/strace",
                        .discard_stderr = true})
                  .exit_code,
              1);
    EXPECT_EQ(ReadFile(page), c.replaced ? expected : "the old page\n");
    EXPECT_EQ(DirectoryEntries(dir_), (std::vector<std::string>{"BULLETIN", "callers.html"}));
  }
}

// A work directory whose listing fails (the system call fails, as on a failing disk or a
// share that went away) publishes nothing: the old history page stays, and the run says why.
TEST_F(PublishTest, AHistoryWhoseFolderCannotBeListedKeepsTheOldPage) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  TempDir work;
  WriteFile(work.File("12-22-26.CDF"),
            "\"ANN\",1,\"12-22-26\",\"10:00\",\"14400\",\"20\",0,0,0,0,5,"
            "\" \",\" \",\" \"\r\n\"TOTALS FOR 12-22-26\",1,5,0,0,0,0,0,0,0\r\n");
  WriteFile(dir_.File("history.html"), "the old page\n");
  // What it says on standard error, with what it writes.
  auto publish = [&](const std::vector<std::string>& faults) {
    std::vector<std::string> args = {
        "-c", "exec \"$0\" \"$@\" 2>&1", "/usr/bin/strace", "-qq", "-o", "/dev/null"};
    args.insert(args.end(), faults.begin(), faults.end());
    args.insert(args.end(), {TrovexShowBinary(), "--history", work.path(), "--html", "-o",
                             dir_.File("history.html")});
    return RunPlain({.dir = dir_.path(),
                     .args = args,
                     .parent_env = TracedNodeEnvironment(""),
                     .program = "/bin/sh"});
  };
  const PlainRun failed = publish({"-e", "trace=getdents64", "-e", "inject=getdents64:error=EIO"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.output.find("cannot list the files of " + work.path()), std::string::npos)
      << failed.output;
  EXPECT_EQ(ReadFile(dir_.File("history.html")), "the old page\n");
  EXPECT_EQ(DirectoryEntries(dir_), (std::vector<std::string>{"history.html"}));
  // The same run without the fault publishes the history.
  EXPECT_EQ(publish({}).exit_code, 0);
  EXPECT_NE(ReadFile(dir_.File("history.html")).find("ANN"), std::string::npos);
}

// A folder whose listing gives no entry types (some NFS and FUSE mounts) still holds its
// exports: each entry is looked at instead.
TEST_F(PublishTest, AFolderListedWithoutEntryTypesStillHoldsItsExports) {
  TempDir work;
  WriteFile(work.File("12-22-26.CDF"),
            "\"ANN\",1,\"12-22-26\",\"10:00\",\"14400\",\"20\",0,0,0,0,5,"
            "\" \",\" \",\" \"\r\n\"TOTALS FOR 12-22-26\",1,5,0,0,0,0,0,0,0\r\n");
  const PlainRun run = RunPlain(
      {.dir = dir_.path(),
       .args = {"-c", "LD_PRELOAD=\"$LD_PRELOAD $0\" exec \"$@\"", UNTYPED_LISTING_LIB,
                TrovexShowBinary(), "--history", work.path()},
       .parent_env = NodeEnvironment(""),
       .program = "/bin/sh"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("1 of 1 days exported"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ANN"), std::string::npos) << run.output;
}

// A folder without exports (the caller log's, given by mistake) is said to be one, in every
// form the history takes, and the old page or display file stays.
TEST_F(PublishTest, AHistoryOfAFolderWithoutExportsSaysSoAndKeepsTheOldPage) {
  TempDir work;
  WriteFile(work.File("CALLER"), LogPreamble());
  WriteFile(work.File("12-22-26.TXT"), "no export\r\n");
  const std::vector<std::string> forms[] = {
      {},
      {"--html"},
      {"--html", "-o", dir_.File("history.html")},
      {"--bulletin", dir_.File("TOPCALL")},
  };
  for (const std::vector<std::string>& form : forms) {
    SCOPED_TRACE(form.empty() ? "text" : form.back());
    WriteFile(dir_.File("history.html"), "the old page\n");
    WriteFile(dir_.File("TOPCALL"), "the old display file\r\n");
    const PlainRun run = HistoryOf(work.path(), form);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "trovex-show: " + work.path() +
                              " holds no daily export (mm-dd-yy.CDF): is it the work directory, "
                              "line 7 of the configuration? Nothing written\n");
    EXPECT_EQ(ReadFile(dir_.File("history.html")), "the old page\n");
    EXPECT_EQ(ReadFile(dir_.File("TOPCALL")), "the old display file\r\n");
    EXPECT_EQ(DirectoryEntries(dir_), (std::vector<std::string>{"TOPCALL", "history.html"}));
  }
}

// A work directory that holds the call database and no export yet is a new board's: the daily
// refresh says so, exits 0 and writes nothing, in every form the history takes.
TEST_F(PublishTest, AHistoryOfANewBoardBeforeItsFirstExportIsNoFailure) {
  TempDir work;
  WriteFile(work.File("QUILMA.DB"), RecordsFile({MakeRecord("ANN", 36000, 1, kFixtureDay.number)}));
  const std::vector<std::string> forms[] = {
      {},
      {"--html", "-o", dir_.File("history.html")},
      {"--bulletin", dir_.File("TOPCALL")},
  };
  for (const std::vector<std::string>& form : forms) {
    SCOPED_TRACE(form.empty() ? "text" : form.back());
    const PlainRun run = HistoryOf(work.path(), form);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "trovex-show: " + work.path() +
                              " holds the call database but no daily export yet: a new board, "
                              "whose first day is exported at the first call of a later day. "
                              "Nothing written\n");
    EXPECT_EQ(DirectoryEntries(dir_), std::vector<std::string>{});
  }
}

// The history page: a bar per day of the period, in proportion to the calls (as Chromium lays
// the SVG out), a bar of no height for a day without an export, and no element or script a
// caller's name could add.
constexpr const char* kHistoryHarness = R"(<!DOCTYPE html>
<html><body><iframe id="page" src="page.html" style="width:900px;height:900px"></iframe>
<pre id="out"></pre><script>
window.addEventListener('load', () => {
  const d = document.getElementById('page').contentDocument;
  const out = [];
  for (const r of d.querySelectorAll('svg rect')) {
    out.push('BAR\t' + r.getBBox().height + '\t' + r.getAttribute('class'));
  }
  for (const e of d.querySelectorAll('*')) out.push('ELEMENT\t' + e.tagName.toLowerCase());
  for (const n of d.querySelectorAll('td.name')) out.push('NAME\t' + n.textContent);
  out.push('SCRIPT\t' + String(window.pwned));
  document.getElementById('out').textContent = out.join('\n');
});
</script></body></html>
)";

TEST_F(HtmlTest, TheHistoryChartHasABarPerDayInProportionToTheCalls) {
  const std::string names[] = {"<script>pwned=1</script>", "<img src=x onerror=pwned=2>",
                               "A&B \"Q\""};
  const int calls[] = {2, 4, 0, 8, 6};  // day 3 has no export
  for (int day = 0; day < 5; ++day) {
    if (day == 2) continue;
    const std::string date = "12-1" + std::to_string(day) + "-26";
    std::string file;
    for (int k = 0; k < calls[day]; ++k) {
      std::string quoted;
      for (char c : names[k % 3]) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      file += "\"" + quoted + "\",1,\"" + date +
              "\",\"10:00\",\"14400\",\"20\",1,0,0,0,5,\" \",\" \",\" \"\r\n";
    }
    file += "\"TOTALS FOR " + date + "\"," + std::to_string(calls[day]) + "," +
            std::to_string(5 * calls[day]) + "," + std::to_string(calls[day]) +
            ",0,0,0,0,0,0\r\n";
    WriteFile(install_.dir.File(date + ".CDF"), file);
  }
  const PlainRun run =
      RunPlain({.dir = browser_.path(),
                .args = {"--history", install_.dir.path(), "--days", "5", "--html"},
                .parent_env = NodeEnvironment(""),
                .program = TrovexShowBinary()});
  ASSERT_EQ(run.exit_code, 0);
  const std::string out = Harnessed(browser_, run.output, kHistoryHarness);
  std::vector<std::string> bars, elements, shown_names;
  std::string script;
  for (size_t from = 0, to; from < out.size(); from = to + 1) {
    to = out.find('\n', from);
    if (to == std::string::npos) to = out.size();
    const std::string line = out.substr(from, to - from);
    const std::string kind = line.substr(0, line.find('\t')),
                      value = line.substr(line.find('\t') + 1);
    if (kind == "BAR") bars.push_back(value);
    if (kind == "ELEMENT") elements.push_back(value);
    if (kind == "NAME") shown_names.push_back(value);
    if (kind == "SCRIPT") script = value;
  }
  // 160 pixels for the day of 8 calls: 20 a call.
  EXPECT_EQ(bars, (std::vector<std::string>{"40\tcalls", "80\tcalls", "0\tcalls gap", "160\tcalls",
                                            "120\tcalls"}));
  EXPECT_EQ(script, "undefined");
  const std::vector<std::string> allowed = {"html",  "head",  "meta", "title", "style",
                                            "body",  "h1",    "span", "svg",   "rect",
                                            "polyline", "table", "tbody", "tr", "th", "td"};
  for (const std::string& e : elements) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), e), allowed.end()) << e;
  }
  EXPECT_EQ(std::count(shown_names.begin(), shown_names.end(), names[0]), 3);  // by each total
  EXPECT_EQ(std::count(shown_names.begin(), shown_names.end(), names[2]), 3);
}

// Every element of a page and how far it reaches, in a window `width` CSS pixels wide: "WIDE"
// and each element that reaches past the window's right edge, "BROKEN" and each cell broken
// over two lines, the sizes of the bulletin's table and "updated" line, and the title.
constexpr const char* kWidthHarness = R"(<!DOCTYPE html>
<html><body style="margin:0"><iframe id="page" src="page.html"
style="width:WIDTHpx;height:900px;border:0"></iframe><pre id="out"></pre><script>
window.addEventListener('load', () => {
  const d = document.getElementById('page').contentDocument;
  const view = d.documentElement.clientWidth, out = [];
  for (const e of d.body.querySelectorAll('*')) {
    const r = e.getBoundingClientRect();
    if (r.right > view + 0.5 || r.width > view) {
      out.push('WIDE\t' + e.tagName.toLowerCase() + ' ' + Math.round(r.width) + 'px');
    }
  }
  if (d.documentElement.scrollWidth > view) out.push('WIDE\tthe page scrolls sideways');
  // A cell, or the history's period, broken over two lines (a date at its hyphens).
  for (const e of d.querySelectorAll('td, th, .period')) {
    const range = d.createRange();
    range.selectNodeContents(e);
    const tops = new Set([...range.getClientRects()].map(r => Math.round(r.top)));
    if (tops.size > 1) out.push('BROKEN\t' + e.textContent);
  }
  const pre = d.querySelector('pre'), updated = d.querySelector('p.updated');
  if (pre && updated) {
    out.push('SIZES\t' + getComputedStyle(pre).fontSize + ' ' + getComputedStyle(updated).fontSize);
  }
  out.push('TITLE\t' + d.title);
  document.getElementById('out').textContent = out.join('\n');
});
</script></body></html>
)";

// Both pages fit a 360 px phone: no element reaches past the window, nothing scrolls sideways;
// the "updated" line is no larger than the table; titles keep their characters.
TEST_F(HtmlTest, BothPagesFitA360PixelPhone) {
  const std::string bulletin = Board("BARTHOLOMEW VANDERHOEVEN", "@X0E  Caf\x82 Board\r\n");
  // A month of a busy board: long names, five-digit minutes and uploads.
  for (int day = 1; day <= 30; ++day) {
    char date[16];
    std::snprintf(date, sizeof date, "11-%02d-26", day);
    std::string file;
    for (int k = 0; k < 12; ++k) {
      file += "\"BARTHOLOMEW VANDERHOEVE" + std::to_string(k % 10) + "\",99,\"" + date +
              "\",\"10:00\",\"115200\",\"255\",999,999,999,99,2500,\"C\",\" \",\"N\"\r\n";
    }
    // The last day's totals say other than its lines: the day is marked.
    file += "\"TOTALS FOR " + std::string(date) + "\",1188,30000,11988,11988,11988,1188,12,0," +
            (day == 30 ? "13" : "12") + "\r\n";
    WriteFile(install_.dir.File(std::string(date) + ".CDF"), file);
  }
  auto page = [&](std::vector<std::string> args) {
    PlainRun run = RunPlain({.dir = "/",
                             .args = args,
                             .parent_env = NodeEnvironment(""),
                             .program = TrovexShowBinary()});
    EXPECT_EQ(run.exit_code, 0);
    return run.output;
  };
  struct Case {
    std::string name, page, title;
  } cases[] = {
      {"the bulletin", page({"--html", bulletin}), "Caf\u00e9 Board"},
      {"the bulletin, titled", page({"--html", "--title", "Caf\u00e9 Board", bulletin}),
       "Caf\u00e9 Board"},
      {"the history",
       page({"--history", install_.dir.path(), "--html", "--title", "Caf\u00e9 Board"}),
       "Caf\u00e9 Board"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string harness = kWidthHarness;
    harness.replace(harness.find("WIDTH"), 5, "360");
    const std::string out = Harnessed(browser_, c.page, harness);
    ASSERT_NE(out.find("TITLE\t"), std::string::npos) << out;
    EXPECT_EQ(out.find("WIDE\t"), std::string::npos) << out;
    EXPECT_EQ(out.find("BROKEN\t"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.find("TITLE\t") + 6), c.title);
    const size_t sizes = out.find("SIZES\t");
    if (sizes != std::string::npos) {
      float table = 0, updated = 0;
      ASSERT_EQ(std::sscanf(out.c_str() + sizes + 6, "%fpx %fpx", &table, &updated), 2) << out;
      EXPECT_LE(updated, table) << out;
    }
  }
}

}  // namespace
}  // namespace trovex::testing
