#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"
#include "textio/file_replacement.h"

namespace trovex {
namespace {

using testing::HeldFile;
using testing::TempDir;
using testing::WriteFile;

struct OpenKind {
  Access access;
  Share share;
  const char* name;
};
constexpr OpenKind kEveryKind[] = {
    {Access::kRead, Share::kDenyNone, "read deny-none"},
    {Access::kReadWrite, Share::kCompatibility, "read-write compatibility"},
    {Access::kWrite, Share::kDenyAll, "write deny-all"},
    {Access::kReadWrite, Share::kDenyAll, "read-write deny-all"},
};

TEST(PosixFileTest, AFileHeldExclusivelyByAnotherProcessRefusesEveryOpen) {
  TempDir dir;
  WriteFile(dir.File("QUILMA.DB"), "records");
  HeldFile other(dir.File("QUILMA.DB"), "exclusive", 5000);
  for (const OpenKind& kind : kEveryKind) {
    OpenResult opened = SystemFileSystem().Open(dir.File("QUILMA.DB"), kind.access, kind.share);
    EXPECT_EQ(opened.file, nullptr) << kind.name;
    EXPECT_EQ(opened.failure, OpenFailure::kSharingViolation) << kind.name;
  }
  // Emptying it must not cut it under the other node's feet.
  EXPECT_FALSE(SystemFileSystem().CreateEmpty(dir.File("QUILMA.DB")));
  EXPECT_EQ(testing::ReadFile(dir.File("QUILMA.DB")), "records");
}

// A reader of another process that holds the file (a node reading the call database) keeps
// no reader out; FileTest has how each kind of open meets another.
TEST(PosixFileTest, AReaderInAnotherProcessKeepsNoReaderOut) {
  for (Share share :
       {Share::kDenyNone, Share::kDenyWriteYielding, Share::kCompatibility, Share::kDenyAll}) {
    SCOPED_TRACE(static_cast<int>(share));
    TempDir dir;
    WriteFile(dir.File("log"), "lines");
    HeldFile other(dir.File("log"), "shared", 5000);
    EXPECT_NE(SystemFileSystem().Open(dir.File("log"), Access::kRead, share).file, nullptr);
  }
}

// Who holds a file, as the Windows twin tells it: another process's exclusive or shared hold,
// with its process, a writer's claim of the turn; nothing where no one holds it.
TEST(PosixFileTest, HolderOfTellsTheHold) {
  TempDir dir;
  const std::string path = dir.File("QUILMA.DB");
  WriteFile(path, "records");
  EXPECT_EQ(SystemFileSystem().HolderOf(path), "");
  for (const std::string mode : {"exclusive", "shared"}) {
    HeldFile other(path, mode, 5000);
    EXPECT_TRUE(SystemFileSystem().HolderOf(path).starts_with(
        (mode == "exclusive" ? "an exclusive hold of process " : "a shared hold of process ")))
        << SystemFileSystem().HolderOf(path);
  }
  {
    const std::unique_ptr<TurnClaim> claim = SystemFileSystem().ClaimTurn(path);
    ASSERT_NE(claim, nullptr);
    EXPECT_TRUE(SystemFileSystem().HolderOf(path).starts_with("a writer's claim of the next turn"))
        << SystemFileSystem().HolderOf(path);
  }
  EXPECT_EQ(SystemFileSystem().HolderOf(path), "");
}

TEST(PosixFileTest, AHoldEndsWithTheOtherProcess) {
  TempDir dir;
  WriteFile(dir.File("f"), "x");
  HeldFile other(dir.File("f"), "exclusive", 0);
  other.Wait();
  EXPECT_NE(SystemFileSystem().Open(dir.File("f"), Access::kReadWrite, Share::kDenyAll).file,
            nullptr);
}

// The length an open gives is its look at the open, taken under its hold, until it is
// outdated: by the open's own writes, or by a read that finds bytes past it (a share's client
// that served it from before another machine's append). The next look is then a new one.
TEST(PosixFileTest, TheOpensLengthServesUntilItIsOutdated) {
  TempDir dir;
  WriteFile(dir.File("DB"), "0123456789");
  OpenResult held =
      SystemFileSystem().Open(dir.File("DB"), Access::kReadWrite, Share::kCompatibility);
  ASSERT_NE(held.file, nullptr);
  File* file = held.file.get();
  EXPECT_EQ(file->Length(), 10);
  // Another writer, past the nodes' locks, as another machine's append reaches the server.
  if (FILE* other = std::fopen(dir.File("DB").c_str(), "ab")) {
    std::fputs("abcde", other);
    std::fclose(other);
  }
  EXPECT_EQ(file->Length(), 10);  // still the open's look
  char byte;
  EXPECT_EQ(file->ReadAt(10, &byte, 1), 1);
  EXPECT_EQ(file->Length(), 15);
  EXPECT_TRUE(file->WriteAt(15, "f", 1));
  EXPECT_EQ(file->Length(), 16);
  char all[32];
  EXPECT_EQ(file->ReadAt(0, all, sizeof all), 16);
}

TEST(PosixFileTest, FailureKindsAndPaths) {
  TempDir dir;
  EXPECT_EQ(SystemFileSystem().Open(dir.File("missing"), Access::kRead, Share::kDenyNone).failure,
            OpenFailure::kOther);
  EXPECT_EQ(SystemFileSystem().Open("", Access::kRead, Share::kDenyNone).failure,
            OpenFailure::kOther);
  // Only regular files are opened, at once: a directory or a FIFO is no file here, and an
  // open of a FIFO would otherwise wait for its other end for ever.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  for (const std::string& path : {dir.path(), dir.File("fifo")}) {
    for (Access access : {Access::kRead, Access::kWrite, Access::kReadWrite}) {
      EXPECT_EQ(SystemFileSystem().Open(path, access, Share::kDenyNone).failure,
                OpenFailure::kOther)
          << path;
    }
    EXPECT_FALSE(SystemFileSystem().CreateEmpty(path)) << path;
    EXPECT_FALSE(SystemFileSystem().FileExists(path)) << path;
  }
  // A backslash is a directory separator.
  WriteFile(dir.File("f"), "x");
  EXPECT_TRUE(SystemFileSystem().FileExists(dir.path() + "\\f"));
  EXPECT_FALSE(SystemFileSystem().FileExists(dir.path()));
  EXPECT_FALSE(SystemFileSystem().FileExists(""));
}

TEST(PosixFileTest, CreateEmptyCutsAndCreateNewKeeps) {
  TempDir dir;
  WriteFile(dir.File("f"), "content");
  EXPECT_EQ(SystemFileSystem().CreateNew(dir.File("f")), Creation::kThere);
  EXPECT_EQ(testing::ReadFile(dir.File("f")), "content");
  EXPECT_TRUE(SystemFileSystem().CreateEmpty(dir.File("f")));
  EXPECT_EQ(testing::ReadFile(dir.File("f")), "");
  EXPECT_EQ(SystemFileSystem().CreateNew(dir.File("g")), Creation::kMade);
  EXPECT_TRUE(SystemFileSystem().FileExists(dir.File("g")));
  EXPECT_EQ(SystemFileSystem().CreateNew(dir.File("no/such/dir")), Creation::kFailed);
}

TEST(PosixFileTest, RemoveAndSyncDirectory) {
  TempDir dir;
  WriteFile(dir.File("f"), "x");
  EXPECT_TRUE(SystemFileSystem().Remove(dir.path() + "\\f"));
  EXPECT_FALSE(testing::PathExists(dir.File("f")));
  EXPECT_TRUE(SystemFileSystem().Remove(dir.File("f")));  // already gone
  EXPECT_TRUE(SystemFileSystem().SyncDirectory(dir.path() + "\\"));
  EXPECT_FALSE(SystemFileSystem().SyncDirectory(dir.File("gone\\")));
}

// A replacement takes the old file's place for whoever read it: its mode and group, and
// where a link leads, with the link kept. With a suffix it takes that name, whatever an
// earlier run left there; without one a name of its own.
TEST(PosixFileTest, AReplacementKeepsTheModeTheGroupAndTheLink) {
  TempDir dir;
  WriteFile(dir.File("BOARD.TXT"), "old");
  ASSERT_EQ(chmod(dir.File("BOARD.TXT").c_str(), 0640), 0);
  ASSERT_EQ(symlink("BOARD.TXT", dir.File("BULLETIN").c_str()), 0);
  WriteFile(dir.File("BOARD.TXT.NEW"), "left by a kill");
  {
    FileReplacement bulletin(SystemFileSystem(), dir.File("BULLETIN"), ".NEW", Kept::kOldOrNew);
    ASSERT_TRUE(bulletin.ok());
    bulletin.Add("new");
    EXPECT_TRUE(bulletin.Finish());
  }
  // Whatever the umask would take of the old mode.
  for (const auto& [mode, mask] :
       {std::pair<mode_t, mode_t>{0664, 022}, {0644, 022}, {0640, 077}, {0600, 0}, {02664, 002}}) {
    SCOPED_TRACE(std::to_string(mode) + " under " + std::to_string(mask));
    ASSERT_EQ(chmod(dir.File("BOARD.TXT").c_str(), mode), 0);
    const mode_t before = umask(mask);
    FileReplacement again(SystemFileSystem(), dir.File("BULLETIN"), ".NEW", Kept::kOldOrNew);
    again.Add("again");
    EXPECT_TRUE(again.Finish());
    umask(before);
    struct stat st;
    ASSERT_EQ(stat(dir.File("BOARD.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  ASSERT_EQ(chmod(dir.File("BOARD.TXT").c_str(), 0640), 0);
  struct stat link, target;
  ASSERT_EQ(lstat(dir.File("BULLETIN").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(stat(dir.File("BOARD.TXT").c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 07777, 0640u);
  EXPECT_EQ(testing::ReadFile(dir.File("BOARD.TXT")), "again");
  EXPECT_EQ(testing::DirectoryEntries(dir), (std::vector<std::string>{"BOARD.TXT", "BULLETIN"}));
  {
    FileReplacement page(SystemFileSystem(), dir.File("BOARD.TXT"), "", Kept::kNew);
    page.Add("never finished");
  }
  EXPECT_EQ(testing::ReadFile(dir.File("BOARD.TXT")), "again");
  EXPECT_EQ(testing::DirectoryEntries(dir), (std::vector<std::string>{"BOARD.TXT", "BULLETIN"}));
}

// One look at a path tells what is there as Inspect does, and compares with other names of the
// same file without looking at it again; a file system that keeps no numbers of its files
// gives the same answers by asking by the path.
TEST(PosixFileTest, ALookIsComparedWithTheFilesOtherNames) {
  TempDir dir;
  WriteFile(dir.File("BULLETIN"), "the bulletin");
  WriteFile(dir.File("OTHER"), "another file");
  ASSERT_EQ(mkdir(dir.File("FOLDER").c_str(), 0700), 0);
  ASSERT_EQ(symlink("BULLETIN", dir.File("LINK").c_str()), 0);
  ASSERT_EQ(symlink("NOWHERE", dir.File("DANGLING").c_str()), 0);
  ASSERT_EQ(link(dir.File("BULLETIN").c_str(), dir.File("HARD").c_str()), 0);
  struct Case {
    std::string name, path;
    bool exists, regular, link, unknown;
    bool is_the_bulletin;  // by the name BULLETIN, and by the link LINK
  } cases[] = {
      {"the file", dir.File("BULLETIN"), true, true, false, false, true},
      {"another spelling", dir.File("FOLDER/../BULLETIN"), true, true, false, false, true},
      {"a second name of it", dir.File("HARD"), true, true, false, false, true},
      {"a link to it", dir.File("LINK"), true, true, true, false, true},
      {"another file", dir.File("OTHER"), true, true, false, false, false},
      {"a folder", dir.File("FOLDER"), true, false, false, false, false},
      {"nothing", dir.File("MISSING"), false, false, false, false, false},
      {"a link to nothing", dir.File("DANGLING"), false, false, true, false, false},
      {"a path through a file", dir.File("OTHER/X"), false, false, false, false, false},
      {"a name too long to look up", dir.File(std::string(300, 'N')), false, false, false, true,
       false},
      {"no name", "", false, false, false, false, false},
  };
  testing::FaultyFileSystem by_path;  // keeps the default look, through Inspect and SameFile
  for (FileSystem* files : {&SystemFileSystem(), static_cast<FileSystem*>(&by_path)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (files == &by_path ? ", by the path" : ""));
      const FileLook look = files->Look(c.path);
      EXPECT_EQ(look.path, c.path);
      EXPECT_EQ(look.exists, c.exists);
      EXPECT_EQ(look.regular, c.regular);
      EXPECT_EQ(look.link, c.link);
      EXPECT_EQ(look.unknown, c.unknown);
      EXPECT_EQ(files->IsFile(look, dir.File("BULLETIN")), c.is_the_bulletin);
      EXPECT_EQ(files->IsFile(look, dir.File("LINK")), c.is_the_bulletin);
      EXPECT_FALSE(files->IsFile(look, dir.File("MISSING")));
      EXPECT_FALSE(files->IsFile(look, ""));
      const PathInfo info = files->Inspect(c.path);
      EXPECT_EQ(info.exists, look.exists);
      EXPECT_EQ(info.regular, look.regular);
      EXPECT_EQ(info.link, look.link);
      EXPECT_EQ(info.unknown, look.unknown);
    }
  }
}

}  // namespace
}  // namespace trovex
