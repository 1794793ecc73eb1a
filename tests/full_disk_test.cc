// A real full disk: the work directory and the bulletin on a small tmpfs, filled so that the
// call's record, the day's export or the bulletin cannot be written. The run must say so, keep
// what the files held, and once space is freed the next call must find everything in order.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"
#include "tests/small_disk.h"

namespace trovex::testing {
namespace {

constexpr int16_t kToday = kFixtureDay.number, kYesterday = kDayBefore.number;

class FullDiskTest : public SmallDiskTest {
 protected:
  void Free() { std::remove((disk_ + "/FILLER").c_str()); }
  // A call by `name` at hh:mm, and the run's plain status lines.
  std::string Call(const std::string& name, const std::string& time) {
    install_.Log(ReadFile(install_.dir.File("CALLER")) +
                 LoggedCall(kFixtureDay.short_date, time, 3, name));
    return RunPlain(install_.Run("3", kFixtureDay.At(time + ":30"))).output;
  }
  // The call, with its status lines also written to the test's output for the record.
  std::string Shown(const std::string& name, const std::string& time) {
    const std::string shown = Call(name, time);
    std::printf("%s at %s on a full disk:\n%s", name.c_str(), time.c_str(), shown.c_str());
    return shown;
  }
  std::string Disk(const std::string& name) const { return ReadFile(disk_ + "/" + name); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const CallRecord& r : ReadRecords(disk_ + "/QUILMA.DB")) {
      names.emplace_back(TrimBlanks(r.CallerName.Text()));
    }
    return names;
  }
  static bool Whole(const std::string& bulletin) {
    return bulletin.size() > 19 && bulletin.substr(bulletin.size() - 19) == "@X0ETROVEX v 1.04\r\n";
  }

};

std::vector<CallRecord> Callers(int n, int16_t day) {
  std::vector<CallRecord> records;
  for (int i = 1; i <= n; ++i)
    records.push_back(MakeRecord("CALLER " + std::to_string(i), i, 1, day));
  return records;
}

TEST_F(FullDiskTest, TheRecordCannotBeAppended) {
  // 74 records fill all but 26 bytes of the database's first page: the 75th needs another.
  const std::string recorded = RecordsFile(Callers(74, kToday));
  WriteFile(disk_ + "/QUILMA.DB", recorded);
  Fill();
  const std::string shown = Shown("NEWCOMER", "14:05");
  EXPECT_NE(shown.find("ERROR 1: Error Opening File QUILMA.DB ....."), std::string::npos) << shown;
  EXPECT_EQ(Disk("QUILMA.DB"), recorded);
  Free();
  Call("LATECOMER", "14:20");
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 75u);
  EXPECT_EQ(names.back(), "LATECOMER");
  EXPECT_TRUE(Whole(Disk("BULLETIN")));
}

TEST_F(FullDiskTest, TheDayCannotBeExported) {
  WriteFile(disk_ + "/QUILMA.DB", RecordsFile(Callers(40, kYesterday)));
  const std::string yesterday = Disk("QUILMA.DB");
  Fill();
  const std::string shown = Shown("EARLY BIRD", "07:00");
  EXPECT_NE(shown.find("ERROR 1: Error Opening File QUILMA.DB ....."), std::string::npos) << shown;
  EXPECT_EQ(Disk("QUILMA.DB"), yesterday);  // the day is kept, and nothing blended into it
  // No export file of no bytes, which the history would show as a day without calls.
  EXPECT_FALSE(PathExists(disk_ + "/" + kDayBefore.short_date + ".CDF"));
  Free();
  Call("SECOND BIRD", "07:30");
  const std::string exported = Disk(std::string(kDayBefore.short_date) + ".CDF");
  EXPECT_EQ(exported.find("\"CALLER 1\","), 0u);
  const std::string totals = "\"TOTALS FOR " + std::string(kDayBefore.short_date) + "\",40,";
  EXPECT_EQ(exported.find(totals), exported.rfind("\"TOTALS FOR"));
  EXPECT_NE(exported.find(totals), std::string::npos);
  EXPECT_EQ(Names(), std::vector<std::string>{"SECOND BIRD"});
  EXPECT_FALSE(PathExists(disk_ + "/QUILMA.JNL"));
  EXPECT_TRUE(Whole(Disk("BULLETIN")));
}

TEST_F(FullDiskTest, TheBulletinCannotBeWritten) {
  WriteFile(disk_ + "/QUILMA.DB", RecordsFile(Callers(30, kToday)));
  Fill();
  const std::string shown = Shown("NEWCOMER", "14:05");
  EXPECT_NE(shown.find("ERROR 2: Error Opening BULLETIN ....."), std::string::npos) << shown;
  EXPECT_EQ(Names().back(), "NEWCOMER");  // the record fitted into its page
  Free();
  Call("LATECOMER", "14:20");
  EXPECT_TRUE(Whole(Disk("BULLETIN")));
  EXPECT_NE(Disk("BULLETIN").find("LATECOMER"), std::string::npos);
  EXPECT_EQ(Names().size(), 32u);
}

}  // namespace
}  // namespace trovex::testing
