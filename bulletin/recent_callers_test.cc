#include "bulletin/recent_callers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::MakeRecord;
using testing::RecordsFile;
using testing::TempDir;
using testing::WriteFile;

// The record numbers chosen from a database of records with these login times.
std::vector<int32_t> Select(const std::vector<int32_t>& login_times, int32_t* n) {
  TempDir dir;
  std::vector<CallRecord> records;
  for (size_t i = 0; i < login_times.size(); ++i) {
    records.push_back(MakeRecord("CALLER " + std::to_string(i + 1), login_times[i]));
  }
  WriteFile(dir.File("QUILMA.DB"), RecordsFile(records));
  OpenResult db = SystemFileSystem().Open(dir.File("QUILMA.DB"), Access::kRead, Share::kDenyNone);
  // value() throws on nullopt, so this helper suits only databases that can be read; the failure
  // test calls the function directly.
  return SelectRecentCallers(db.file.get(), n).value();
}

TEST(SelectRecentCallersTest, LatestFirstInTheQuicksortsOrder) {
  // With four equal times the first pass swaps the outer and inner pairs, giving 4, 3, 2, 1; each
  // half is then swapped once more, giving 3, 4, 1, 2.
  struct Case {
    std::vector<int32_t> login_times;
    std::vector<int32_t> order;
  } cases[] = {
      {{36000}, {1}},
      {{36000, 36000, 36000}, {3, 2, 1}},
      {{36000, 36000, 36000, 36000}, {3, 4, 1, 2}},
      {{36000, 36000, 36000, 36000, 36000}, {4, 5, 3, 1, 2}},
      {{36000, 37800, 36000, 39600, 37800}, {4, 2, 5, 1, 3}},
      // Two callers of one minute after an earlier one: the pivot is the middle entry's time.
      {{36000, 36660, 36660}, {3, 2, 1}},
      {{0, 86340, -60, 50700}, {2, 4, 1, 3}},  // signed comparison
  };
  for (const Case& c : cases) {
    int32_t n = static_cast<int32_t>(c.login_times.size());
    EXPECT_EQ(Select(c.login_times, &n), c.order);
    EXPECT_EQ(n, static_cast<int32_t>(c.order.size()));
  }
}

// Sorting only the first places gives them as the whole sort does, ties included, whatever
// their number.
TEST(SortRecentIndexTest, TheWantedPlacesAreThoseOfTheWholeSort) {
  std::vector<RecentIndexEntry> entries;
  for (int32_t k = 0; k < 60; ++k) entries.push_back({k + 1, 36000 + 60 * ((k * 7) % 9)});
  std::vector<RecentIndexEntry> whole = entries;
  SortRecentIndex(whole, 0, 59);
  for (int32_t wanted = 0; wanted <= 60; ++wanted) {
    std::vector<RecentIndexEntry> part = entries;
    SortRecentIndex(part, 0, 59, wanted);
    for (int32_t k = 0; k < wanted; ++k) {
      ASSERT_EQ(part[k].RecordNumber, whole[k].RecordNumber) << wanted << " wanted, place " << k;
    }
  }
}

TEST(SelectRecentCallersTest, NComesBackLoweredToTheRecordCount) {
  int32_t n = 5;
  EXPECT_EQ(Select({36000, 39600, 37800}, &n), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(n, 3);
  n = 2;
  EXPECT_EQ(Select({36000, 39600, 37800}, &n), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(n, 2);
  // The smaller of -2 and the record count is -2, so n stays negative and the copying loop never
  // runs.
  n = -2;
  EXPECT_TRUE(Select({36000, 39600}, &n).empty());
  EXPECT_EQ(n, -2);
  n = 10;
  EXPECT_TRUE(Select({}, &n).empty());
  EXPECT_EQ(n, 0);
}

// A database not read is no empty day: the bulletin would show no callers under the totals.
TEST(SelectRecentCallersTest, ADatabaseThatCannotBeReadChoosesNothing) {
  TempDir dir;
  WriteFile(dir.File("QUILMA.DB"),
            RecordsFile({MakeRecord("ONE", 36000), MakeRecord("TWO", 37000)}));
  int32_t n = 10;
  EXPECT_EQ(SelectRecentCallers(nullptr, &n), std::nullopt);
  testing::FaultyFileSystem files;
  files.fail_reads_of = "QUILMA.DB";
  files.reads_before_failing = 1;  // the last record's, for the count
  EXPECT_EQ(SelectRecentCallers(
                files.Open(dir.File("QUILMA.DB"), Access::kRead, Share::kDenyNone).file.get(), &n),
            std::nullopt);
  // Now the count itself fails and the reader's count() gives 0, as for an empty file; only
  // failed() tells the two apart.
  files.fail_length = true;
  EXPECT_EQ(SelectRecentCallers(
                files.Open(dir.File("QUILMA.DB"), Access::kRead, Share::kDenyNone).file.get(), &n),
            std::nullopt);
}

TEST(SelectRecentCallersTest, ServesMoreThan32767Records) {
  std::vector<int32_t> times;
  for (int i = 0; i < 40000; ++i) times.push_back(i % 1440 * 60);
  // The other times stop at 86340, so record 40000 alone is latest and must come first whatever
  // the order of ties.
  times[39999] = 86399;
  int32_t n = 40000;
  std::vector<int32_t> order = Select(times, &n);
  ASSERT_EQ(order.size(), 40000u);
  EXPECT_EQ(order[0], 40000);
  // Each minute occurs 27 or 28 times, so only a non-increasing order is asked for; record numbers
  // start at 1, hence the - 1.
  for (size_t k = 1; k < order.size(); ++k) {
    ASSERT_GE(times[order[k - 1] - 1], times[order[k] - 1]) << k;
  }
}

}  // namespace
}  // namespace trovex
