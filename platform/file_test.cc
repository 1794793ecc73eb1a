// The sharing modes as nodes see them, on each system's own files: built and run on Linux and
// on Windows alike, each expecting its system's own answers where the two differ. A second
// open in the same process stands for another node: both systems' holds conflict between two
// opens of one process, as between two processes.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::TempDir;
using testing::WriteFile;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// An open refused by another's lock. On Windows, where the share mode admitted the open first,
// it is the lock's own failure; on Linux the locks are all there is of the sharing modes.
constexpr OpenFailure kLockedOut =
    kWindows ? OpenFailure::kLockViolation : OpenFailure::kSharingViolation;

// What an open meets beside another's open: 'o' it opens, 's' a sharing violation.
OpenFailure Expected(char c) {
  return c == 'o' ? OpenFailure::kNone : OpenFailure::kSharingViolation;
}

// Each row: one node holds the file in one kind of open while another opens it in each kind,
// in the rows' order. On both systems readers of deny-none and of deny-write, yielding or not,
// never exclude each other, and an open with write access keeps out every open that holds. On Linux
// a reader that holds keeps out every open with write access, and a plain deny-none reader and
// a look hold nothing and keep nobody out. On Windows an open that shares nothing (deny-all,
// compatibility) is refused beside any other open and refuses every other, a look's too.
TEST(FileTest, EachKindOfOpenBesideAnother) {
  const struct Kind {
    Access access;
    Share share;
    const char* name;
    const char *on_linux, *on_windows;  // what each kind meets beside this one held
  } kKinds[] = {
      {Access::kRead, Share::kDenyNone, "read deny-none", "oooooooo", "ooosssso"},
      {Access::kRead, Share::kDenyWriteYielding, "read deny-write yielding", "ooooosso",
       "ooosssso"},
      {Access::kRead, Share::kDenyWrite, "read deny-write", "ooooosso", "ooosssso"},
      {Access::kRead, Share::kCompatibility, "read compatibility", "ooooosso", "ssssssss"},
      {Access::kRead, Share::kDenyAll, "read deny-all", "ooooosso", "ssssssss"},
      {Access::kReadWrite, Share::kCompatibility, "read-write compatibility", "ssssssso",
       "ssssssss"},
      {Access::kWrite, Share::kDenyAll, "write deny-all", "ssssssso", "ssssssss"},
      {Access::kRead, Share::kNoHold, "read no-hold", "oooooooo", "ooosssso"},
  };
  TempDir dir;
  const std::string path = dir.File("QUILMA.DB");
  WriteFile(path, "records");
  FileSystem& files = SystemFileSystem();
  for (const Kind& held : kKinds) {
    OpenResult holder = files.Open(path, held.access, held.share);
    ASSERT_NE(holder.file, nullptr) << held.name;
    const std::string expected = kWindows ? held.on_windows : held.on_linux;
    ASSERT_EQ(expected.size(), std::size(kKinds)) << held.name;
    for (size_t i = 0; i < std::size(kKinds); ++i) {
      const Kind& other = kKinds[i];
      SCOPED_TRACE(std::string(other.name) + " beside " + held.name);
      const OpenResult opened = files.Open(path, other.access, other.share);
      EXPECT_EQ(opened.failure, Expected(expected[i]));
      EXPECT_EQ(opened.file != nullptr, expected[i] == 'o');
    }
  }
}

// A writer waiting for readers to finish claims the next turn: readers that come now are
// refused their hold, the ones holding finish, and the writer gets in (on Windows beside its
// own claim's handle). A second writer cannot claim the same turn, and a reader gets in again
// once the claim is given up. A reader that does not give way (of a file nobody waits to
// write) is not refused.
TEST(FileTest, AWritersClaimedTurnKeepsNewReadersOut) {
  TempDir dir;
  const std::string path = dir.File("QUILMA.DB");
  WriteFile(path, "records");
  FileSystem& files = SystemFileSystem();
  auto read = [&] { return files.Open(path, Access::kRead, Share::kDenyWriteYielding); };
  auto write = [&] { return files.Open(path, Access::kReadWrite, Share::kCompatibility); };
  OpenResult reader = read();
  ASSERT_NE(reader.file, nullptr);
  EXPECT_EQ(write().failure, OpenFailure::kSharingViolation);
  std::unique_ptr<TurnClaim> turn = files.ClaimTurn(path);
  ASSERT_NE(turn, nullptr);
  EXPECT_EQ(files.ClaimTurn(path), nullptr);
  OpenResult late = read();
  EXPECT_EQ(late.file, nullptr);
  EXPECT_EQ(late.failure, kLockedOut);
  EXPECT_NE(files.Open(path, Access::kRead, Share::kDenyNone).file, nullptr);
  EXPECT_EQ(write().failure, OpenFailure::kSharingViolation);  // the reader still holds
  reader.file.reset();
  OpenResult writer = write();
  ASSERT_NE(writer.file, nullptr);
  EXPECT_EQ(read().failure, OpenFailure::kSharingViolation);
  writer.file.reset();
  turn.reset();
  EXPECT_NE(read().file, nullptr);
  EXPECT_NE(files.ClaimTurn(path), nullptr);
}

// Another node's hold, and a file that changed under the open, are tried again; a file that
// is not there, or not a file, is not.
TEST(FileTest, TheFailuresWorthARetry) {
  const struct Case {
    OpenFailure failure;
    bool retryable;
  } kCases[] = {{OpenFailure::kNone, false},
                {OpenFailure::kAccessDenied, true},
                {OpenFailure::kLockViolation, true},
                {OpenFailure::kSharingViolation, true},
                {OpenFailure::kChangedMeanwhile, true},
                {OpenFailure::kOther, false}};
  for (const Case& c : kCases) {
    EXPECT_EQ(IsRetryable(c.failure), c.retryable) << static_cast<int>(c.failure);
  }
}

}  // namespace
}  // namespace trovex
