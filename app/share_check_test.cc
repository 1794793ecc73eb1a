#include "app/share_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Windows keeps no mount table: there the check has nothing to say.
#ifdef _WIN32
#define SKIP_WITHOUT_A_MOUNT_TABLE() GTEST_SKIP() << "skipped: Windows keeps no mount table"
#else
#define SKIP_WITHOUT_A_MOUNT_TABLE()
#endif

// A mount table in the form of /proc/self/mounts: the machine's root, and the share under
// test mounted on a folder of the test's own, with a local disk mounted inside it.
std::string Table(const TempDir& dir, const std::string& type, const std::string& options) {
  return "/dev/vda / ext4 rw,relatime 0 0\n"
         "server:/bbs " +
         dir.File("share") + " " + type + " " + options +
         " 0 0\n"
         "/dev/vdb " +
         dir.File("share/local") + " ext4 rw 0 0\n";
}

TEST(ShareCheckTest, NamesEachShareThatLosesCallsAndTheOptionToChange) {
  SKIP_WITHOUT_A_MOUNT_TABLE();
  const struct Case {
    const char* type;
    const char* options;
    const char* danger;  // a part of the finding; "" for none
  } kCases[] = {
      {"nfs", "rw,vers=3,hard,proto=tcp", ""},
      {"nfs", "rw,vers=3,nolock", "mounted nolock: locks stay on this machine"},
      {"nfs4", "rw,vers=4.2,local_lock=posix", "mount it with local_lock=none"},
      {"nfs", "rw,vers=3,local_lock=flock", "mounted local_lock=flock"},
      {"nfs", "rw,vers=3,local_lock=none", ""},
      {"nfs", "rw,nocto", "mounted nocto: a file's length may come from this machine's cache"},
      {"cifs", "rw,vers=3.1.1,cache=strict", ""},
      {"cifs", "rw,vers=3.0,nobrl,cache=strict", "mounted nobrl: locks stay"},
      {"smb3", "rw,cache=loose", "mount it with cache=strict"},
      {"fuse.sshfs", "rw,user_id=0", "it passes no locks to the server"},
      {"ext4", "rw,relatime", ""},
      {"tmpfs", "rw,nosuid", ""},
  };
  TempDir dir;
  std::filesystem::create_directories(dir.File("share/work"));
  std::filesystem::create_directories(dir.File("share/local"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.options);
    WriteFile(dir.File("mounts"), Table(dir, c.type, c.options));
    const std::vector<std::string> dangers =
        ShareDangers({dir.File("share/work/"), dir.File("share/work/")}, dir.File("mounts"));
    if (*c.danger == '\0') {
      EXPECT_TRUE(dangers.empty()) << dangers.front();
      continue;
    }
    ASSERT_EQ(dangers.size(), 1u);  // one mount, named once
    EXPECT_NE(dangers[0].find(c.danger), std::string::npos) << dangers[0];
    EXPECT_EQ(
        dangers[0].rfind(dir.File("share/work") + " lies on " + dir.File("share") + " (" + c.type +
                             "), a danger for a board with nodes on more than "
                             "one machine: ",
                         0),
        0u)
        << dangers[0];
    // A local disk mounted inside the share is no share.
    EXPECT_TRUE(ShareDangers({dir.File("share/local")}, dir.File("mounts")).empty());
  }
}

TEST(ShareCheckTest, ATableItCannotReadOrAFolderThatIsNotThereSaysNothing) {
  SKIP_WITHOUT_A_MOUNT_TABLE();
  TempDir dir;
  std::filesystem::create_directories(dir.File("share"));
  WriteFile(dir.File("mounts"), Table(dir, "nfs", "rw,nolock"));
  EXPECT_TRUE(ShareDangers({dir.File("share")}, dir.File("no-table")).empty());
  EXPECT_TRUE(ShareDangers({dir.File("share/missing")}, dir.File("mounts")).empty());
  EXPECT_EQ(ShareDangers({dir.File("share")}, dir.File("mounts")).size(), 1u);
}

// A mount holds the folders at and below its point, never a folder whose name merely starts
// with the point's: share2 is no folder of a share mounted on share.
TEST(ShareCheckTest, AMountHoldsOnlyTheFoldersBelowItsPoint) {
  SKIP_WITHOUT_A_MOUNT_TABLE();
  const struct Case {
    const char* folder;
    size_t dangers;
  } kCases[] = {{"share/sub", 1}, {"share2", 0}};
  TempDir dir;
  WriteFile(dir.File("mounts"), Table(dir, "nfs", "rw,nolock"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.folder);
    std::filesystem::create_directories(dir.File(c.folder));
    EXPECT_EQ(ShareDangers({dir.File(c.folder)}, dir.File("mounts")).size(), c.dangers);
  }
}

// Points with a blank are written with \040 in the table.
TEST(ShareCheckTest, AMountPointWithABlankIsFound) {
  SKIP_WITHOUT_A_MOUNT_TABLE();
  TempDir dir;
  std::filesystem::create_directories(dir.File("the share"));
  WriteFile(dir.File("mounts"), "/dev/vda / ext4 rw 0 0\nserver:/bbs " + dir.File("the\\040share") +
                                    " cifs rw,nobrl 0 0\n");
  EXPECT_EQ(ShareDangers({dir.File("the share")}, dir.File("mounts")).size(), 1u);
}

}  // namespace
}  // namespace trovex
