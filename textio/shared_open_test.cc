#include "textio/shared_open.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Readers come one after another, each opening before the last lets go, so the file is never
// free: a writer that claims its turn gets in at its next attempt, one that cannot claim it
// (a system without turns) is kept out through all three.
TEST(OpenWithRetriesTest, AStreamOfReadersCannotKeepAWaitingWriterOut) {
  class WithoutTurns : public testing::FaultyFileSystem {
   public:
    std::unique_ptr<TurnClaim> ClaimTurn(const std::string&) override { return nullptr; }
  };
  struct Case {
    bool turns;
    bool writer_got_in;
    std::vector<int> pauses;
  } cases[] = {{true, true, {18}}, {false, false, {18, 18}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turns);
    TempDir dir;
    const std::string path = dir.File("QUILMA.DB");
    WriteFile(path, "records");
    testing::FaultyFileSystem with_turns;
    WithoutTurns without_turns;
    FileSystem& files = c.turns ? static_cast<FileSystem&>(with_turns) : without_turns;
    testing::TestEnv t(files);
    OpenResult reader = SystemFileSystem().Open(path, Access::kRead, Share::kDenyWriteYielding);
    t.clock.on_pause = [&] {
      OpenResult next = SystemFileSystem().Open(path, Access::kRead, Share::kDenyWriteYielding);
      reader = std::move(next);
    };
    OpenResult writer = OpenWithRetries(t.env, path, Access::kReadWrite, Share::kCompatibility);
    EXPECT_EQ(writer.file != nullptr, c.writer_got_in);
    EXPECT_EQ(t.clock.pauses, c.pauses);
  }
}

}  // namespace
}  // namespace trovex
