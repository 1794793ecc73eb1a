#include "app/dry_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

#ifdef _WIN32
constexpr Share kBesideAReader = Share::kDenyNone;
#else
constexpr Share kBesideAReader = Share::kDenyAll;
#endif

std::string Read(FileSystem& files, const std::string& path) {
  OpenResult opened = files.Open(path, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) return "(none)";
  const std::optional<int64_t> length = opened.file->Length();
  if (!length) return "(no length)";
  std::string bytes(static_cast<size_t>(*length), '\0');
  if (opened.file->ReadAt(0, bytes.data(), *length) != length) return "(not read)";
  return bytes;
}

bool Write(FileSystem& files, const std::string& path, int64_t offset, const std::string& bytes) {
  OpenResult opened = files.Open(path, Access::kReadWrite, Share::kCompatibility);
  return opened.file != nullptr &&
         opened.file->WriteAt(offset, bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Every change stays in the dry world: later steps see it, the disk never does.
TEST(DryFileSystemTest, ChangesAreSeenByLaterStepsAndNeverReachTheDisk) {
  struct Case {
    std::string name;
    std::function<bool(FileSystem&, const TempDir&)> step;
    std::string file;      // then read in the dry world
    std::string dry;       // what it holds there ("(none)": no file)
  } cases[] = {
      {"a write over the old bytes",
       [](auto& f, auto& d) { return Write(f, d.File("DB"), 1, "XY"); }, "DB", "oXYbytes"},
      {"a write past the end",
       [](auto& f, auto& d) { return Write(f, d.File("DB"), 9, "Z"); }, "DB",
       std::string("oldbytes\0Z", 10)},
      {"a cut", [](auto& f, auto& d) {
         return f.Open(d.File("DB"), Access::kWrite, Share::kDenyAll).file->Truncate(3);
       }, "DB", "old"},
      {"a new file",
       [](auto& f, auto& d) { return f.CreateNew(d.File("NEW")) == Creation::kMade; }, "NEW", ""},
      {"a new file written",
       [](auto& f, auto& d) {
         return f.CreateNew(d.File("NEW")) == Creation::kMade && Write(f, d.File("NEW"), 0, "n");
       },
       "NEW", "n"},
      {"a removal", [](auto& f, auto& d) { return f.Remove(d.File("DB")); }, "DB", "(none)"},
      {"a replacement renamed over the old file",
       [](auto& f, auto& d) {
         Replacement made = f.CreateReplacement(d.File("DB"), ".NEW");
         if (made.file == nullptr || !made.file->WriteAt(0, "new", 3)) return false;
         made.file.reset();
         return f.Rename(made.path, made.target) && !f.FileExists(d.File("DB.NEW"));
       },
       "DB", "new"},
      {"the work directory spelt with its backslash",
       [](auto& f, auto& d) { return Write(f, d.path() + "\\DB", 0, "N"); }, "DB", "Nldbytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("DB"), "oldbytes");
    DryFileSystem dry(SystemFileSystem(), std::nullopt);
    EXPECT_TRUE(c.step(dry, dir));
    for (const DryOp& op : dry.ops()) EXPECT_TRUE(op.ok) << op.path << ": " << op.why;
    EXPECT_EQ(Read(dry, dir.File(c.file)), c.dry);
    EXPECT_EQ(ReadFile(dir.File("DB")), "oldbytes");
    EXPECT_EQ(testing::DirectoryEntries(dir), std::vector<std::string>{"DB"});
  }
}

// Where the run would wait for a hold, the dry world asks once and gives every later try the
// same answer, noting who held it.
TEST(DryFileSystemTest, AHeldFileIsProbedOnce) {
  TempDir dir;
  WriteFile(dir.File("DB"), "x");
  OpenResult held =
      SystemFileSystem().Open(dir.File("DB"), Access::kReadWrite, Share::kCompatibility);
  ASSERT_NE(held.file, nullptr);
  DryFileSystem dry(SystemFileSystem(), std::nullopt);
  const OpenResult first = dry.Open(dir.File("DB"), Access::kReadWrite, Share::kCompatibility);
  EXPECT_EQ(first.file, nullptr);
  EXPECT_TRUE(IsRetryable(first.failure));
  held.file.reset();
  EXPECT_EQ(dry.Open(dir.File("DB"), Access::kReadWrite, Share::kCompatibility).file, nullptr);
  ASSERT_EQ(dry.ops().size(), 2u);
  EXPECT_NE(dry.ops()[0].why.find("held by another process just now"), std::string::npos);
  // A reader takes no hold: the real file is free for another node's update meanwhile.
  // (Windows' share modes refuse a deny-all open beside any open handle, a reader's too:
  // there the reader only takes no byte-range lock.)
  OpenResult read = dry.Open(dir.File("DB"), Access::kRead, Share::kDenyNone);
  ASSERT_NE(read.file, nullptr);
  EXPECT_NE(SystemFileSystem().Open(dir.File("DB"), Access::kReadWrite, kBesideAReader).file,
            nullptr);
}

// A file system with no room left refuses the blocks a write needs, as the disk would. The
// room is the judged user's: the blocks kept for the superuser are no room for a node's user.
TEST(DryFileSystemTest, AWriteNeedsTheRoomItsBlocksTake) {
  const User node_user{1000, {1000}, "node"}, root{0, {0}, "root"};
  struct Case {
    int64_t free_bytes;
    int64_t offset, bytes;  // the write, into a file of 100 bytes
    bool ok;
    int64_t reserve = 0;                        // free to the superuser besides free_bytes
    std::optional<User> judged = std::nullopt;  // unless set, this process's user
  } cases[] = {
      {0, 0, 100, true},      // within its block
      {0, 100, 3900, true},   // still within it
      {0, 4000, 200, false},  // a second block
      {4096, 4000, 200, true},
      {4096, 0, 9000, false},  // three blocks
      {0, 4000, 200, false, 1 << 20, node_user},
      {0, 4000, 200, true, 1 << 20, root},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.free_bytes) + " free (" + std::to_string(c.reserve) +
                 " more for root), " + std::to_string(c.bytes) + " at " + std::to_string(c.offset) +
                 (c.judged ? " for " + c.judged->name : ""));
    TempDir dir;
    WriteFile(dir.File("DB"), std::string(100, 'r'));
    ASSERT_EQ(chmod(dir.File("DB").c_str(), 0666), 0);  // any judged user may write it
    testing::FaultyFileSystem real;
    real.space = FreeSpace{c.free_bytes, c.free_bytes + c.reserve, 4096, 10};
    DryFileSystem dry(real, c.judged);
    EXPECT_EQ(Write(dry, dir.File("DB"), c.offset, std::string(c.bytes, 'w')), c.ok);
    if (!c.ok) {
      EXPECT_NE(dry.ops().back().why.find("no room left"), std::string::npos);
    }
  }
  TempDir dir;
  testing::FaultyFileSystem real;
  real.space = FreeSpace{1 << 20, 1 << 20, 4096, 0};
  DryFileSystem dry(real, std::nullopt);
  EXPECT_EQ(dry.CreateNew(dir.File("NEW")), Creation::kFailed);
}

// The real files and folders, but some of them other users': as if those users had made
// them, which a test not run as the superuser cannot do.
class OwnedByOthers : public testing::FaultyFileSystem {
 public:
  PathInfo Inspect(const std::string& path) override {
    PathInfo info = FaultyFileSystem::Inspect(path);
    const auto other = owners.find(path);
    if (other != owners.end() && info.owner) info.owner->user = other->second;
    return info;
  }
  std::map<std::string, uint32_t> owners;  // by path
};

// Judged for another user, each open, create and rename is answered from the owner, the group
// and the mode: what that user could do, not what this one can.
TEST(DryFileSystemTest, AnotherUsersRightsComeFromOwnerGroupAndMode) {
  if (ThisUser().uid < 0) GTEST_SKIP() << "files here have no owners";
  TempDir dir;
  WriteFile(dir.File("DB"), "x");
  WriteFile(dir.File("DB.NEW"), "y");  // renamed over DB
  const FileOwner owner = *SystemFileSystem().Inspect(dir.File("DB")).owner;
  const int64_t me = owner.user, group = owner.group, someone = me + 1000, other_group = group + 1000;
  const auto keeper = static_cast<uint32_t>(me + 2000), maker = static_cast<uint32_t>(me + 3000);
  struct Case {
    std::string name;
    uint32_t file_mode, folder_mode;
    User judged;
    bool read, write, create, rename;
    bool others_own = false;  // the folder is keeper's and DB maker's, not this process's
  } cases[] = {
      {"the owner", 0644, 0755, {me, {other_group}, "owner"}, true, true, true, true},
      {"another user", 0644, 0755, {someone, {other_group}, "other"}, true, false, false, false},
      {"another user of the group", 0664, 0775, {someone, {other_group, group}, "member"}, true,
       true, true, true},
      // The group's bits decide for a member, though the others' would allow more.
      {"a member of the group", 0604, 0757, {someone, {group}, "member"}, false, false, false,
       false},
      {"the superuser", 0000, 0555, {0, {0}, "root"}, true, true, true, true},
      // A sticky folder keeps a file's name to the file's owner and the folder's.
      {"the sticky folder's owner", 0644, 01777, {keeper, {other_group}, "keeper"}, true, false,
       true, true, true},
      {"the file's owner in a sticky folder", 0644, 01777, {maker, {other_group}, "maker"}, true,
       true, true, true, true},
      {"a third user in a sticky folder", 0644, 01777, {someone, {other_group}, "other"}, true,
       false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chmod(dir.File("DB").c_str(), c.file_mode), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), c.folder_mode), 0);
    OwnedByOthers real;
    if (c.others_own) real.owners = {{dir.path(), keeper}, {dir.File("DB"), maker}};
    DryFileSystem dry(real, c.judged);
    EXPECT_EQ(dry.Open(dir.File("DB"), Access::kRead, Share::kDenyNone).file != nullptr, c.read);
    const OpenResult write = dry.Open(dir.File("DB"), Access::kReadWrite, Share::kCompatibility);
    EXPECT_EQ(write.file != nullptr, c.write);
    if (!c.write) {
      EXPECT_EQ(write.failure, OpenFailure::kAccessDenied);
    }
    EXPECT_EQ(dry.CreateNew(dir.File("NEW")) == Creation::kMade, c.create);
    EXPECT_EQ(dry.Rename(dir.File("DB.NEW"), dir.File("DB")), c.rename);
    chmod(dir.path().c_str(), 0700);
  }
}

}  // namespace
}  // namespace trovex
