// RecordCall on call databases of 1, 1,000 and 32,767 records: a returning caller whose
// record is the last one (merged in place), and a new caller (appended and committed to
// disk). Also the record search alone, read in blocks as RecordCall does and read with one
// system call per record, to show what reading in blocks is worth.
//
//   record_call_bench [directory for the databases, default /tmp]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "calldb/call_database.h"
#include "calldb/day_database.h"
#include "calldb/day_number.h"
#include "platform/console.h"
#include "platform/file.h"
#include "tests/fixtures.h"
#include "textio/record_file.h"

namespace trovex {
namespace {

using SteadyClock = std::chrono::steady_clock;

double MicrosecondsPer(SteadyClock::duration elapsed, int runs) {
  return std::chrono::duration<double, std::micro>(elapsed).count() / runs;
}

Settings DatabaseIn(const std::string& dir) {
  Settings s;
  s.WorkDirectory = dir + "/";
  s.DatabasePath = s.WorkDirectory + "QUILMA.DB";
  return s;
}

void WriteDatabase(const Settings& s, int records) {
  std::vector<CallRecord> all;
  for (int i = 1; i <= records; ++i)
    all.push_back(testing::MakeRecord("CALLER " + std::to_string(i)));
  testing::WriteFile(s.DatabasePath, testing::RecordsFile(all));
}

// The system's files and a console that shows nothing.
const Env& BenchEnv() {
  static testing::TestEnv t;
  return t.env;
}

// The database held for update on the call's own day, and the call recorded into it.
RecordOutcome RecordInto(const Settings& s, const CallRecord& call) {
  DayDatabase day(BenchEnv(), s.WorkDirectory, s.DatabasePath,
                  ToShortDate(DayNumberToDate(call.CallDay)));
  day.Open();
  return day.RecordCall(call);
}

// Runs RecordCall `runs` times for a caller whose name the database already holds last.
double MergeLast(const Settings& s, int records, int runs) {
  WriteDatabase(s, records);
  CallRecord call = testing::MakeRecord("CALLER " + std::to_string(records));
  auto start = SteadyClock::now();
  for (int i = 0; i < runs; ++i) {
    call.LoginTime = 60 * (i + 1);  // never a duplicate
    if (RecordInto(s, call) != RecordOutcome::kRecorded) std::abort();
  }
  return MicrosecondsPer(SteadyClock::now() - start, runs);
}

// Runs RecordCall `runs` times for new callers, cutting the file back after each.
double AppendNew(const Settings& s, int records, int runs) {
  WriteDatabase(s, records);
  SteadyClock::duration elapsed{};
  for (int i = 0; i < runs; ++i) {
    CallRecord call = testing::MakeRecord("NEWCOMER");
    CallTotals totals;
    auto start = SteadyClock::now();
    if (RecordInto(s, call) != RecordOutcome::kRecorded) std::abort();
    elapsed += SteadyClock::now() - start;
    SystemFileSystem()
        .Open(s.DatabasePath, Access::kReadWrite, Share::kCompatibility)
        .file->Truncate(int64_t{records} * kCallRecordSize);
  }
  return MicrosecondsPer(elapsed, runs);
}

// The search for the last record's name, through blocks or one read per record.
double Search(const Settings& s, int records, int runs, bool blocks) {
  WriteDatabase(s, records);
  const std::string wanted = "CALLER " + std::to_string(records);
  auto start = SteadyClock::now();
  for (int i = 0; i < runs; ++i) {
    auto db = SystemFileSystem().Open(s.DatabasePath, Access::kRead, Share::kDenyNone).file;
    int64_t found = 0;
    if (blocks) {
      RecordScanner scan(db.get(), kCallRecordSize, records);
      while (const char* bytes = scan.Next()) {
        if (std::string_view(bytes, wanted.size()) == wanted) found = scan.number();
      }
    } else {
      RecordBytes bytes;
      for (int64_t n = 1; n <= records; ++n) {
        ReadRecord(db.get(), n, kCallRecordSize, bytes.data());
        if (std::string_view(bytes.data(), wanted.size()) == wanted) found = n;
      }
    }
    if (found != records) std::abort();
  }
  return MicrosecondsPer(SteadyClock::now() - start, runs);
}

}  // namespace
}  // namespace trovex

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  const trovex::Settings s = trovex::DatabaseIn(dir);
  std::printf("%8s  %16s  %16s  %18s  %18s\n", "records", "merge last (us)", "append new (us)",
              "search, blocks (us)", "search, per record");
  for (int records : {1, 1000, 32767}) {
    const int runs = records < 1000 ? 2000 : records < 10000 ? 500 : 100;
    std::printf("%8d  %16.1f  %16.1f  %18.1f  %18.1f\n", records,
                trovex::MergeLast(s, records, runs), trovex::AppendNew(s, records, runs / 5),
                trovex::Search(s, records, runs, true), trovex::Search(s, records, runs, false));
  }
  std::remove(s.DatabasePath.c_str());
}
