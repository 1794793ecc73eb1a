// Lays out one benchmark scenario in a directory, for scripts/bench:
//
//   lay_board DIR CALLERS LISTED LOG_BYTES CALL [TCAN_LINES HEADER_LINES]
//
// DIR/TROVEX.CFG lists LISTED callers (0: every one); its work directory is DIR/work, as on a
// board whose nodes share one, where QUILMA.TPL holds CALLERS records of today, copied to
// QUILMA.DB before each run; DIR/CALLER is a log of about LOG_BYTES bytes (a sparse hole
// standing for earlier days) ending with CALL:
//   new        a new caller's call, appended to the database by each run
//   again      a call the database holds already: every run finds a duplicate
//   yesterday  a new caller's call while the database holds yesterday: every run exports
//   none       no separator anywhere: the search reads the whole log and finds no call
// DIR/SMALL.CFG is the same board with a caller log of about 1 KB ending with the same call.
// TROVEX.CFG names a TCAN file of TCAN_LINES names, none the caller's, and a header of
// HEADER_LINES lines (3 and 3 unless given, as a board has them); SMALL.CFG names neither.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calldb/day_number.h"
#include "platform/clock.h"
#include "tests/fixtures.h"

using namespace trovex;

int main(int argc, char** argv) {
  if (argc != 6 && argc != 8) {
    std::fprintf(stderr,
                 "usage: lay_board DIR CALLERS LISTED LOG_BYTES new|again|yesterday|none "
                 "[TCAN_LINES HEADER_LINES]\n");
    return 2;
  }
  const int tcan_lines = argc == 8 ? std::stoi(argv[6]) : 3;
  const int header_lines = argc == 8 ? std::stoi(argv[7]) : 3;
  const std::string dir = argv[1], call = argv[5];
  const int callers = std::stoi(argv[2]);
  const long long log_bytes = std::stoll(argv[4]);
  const std::string today = TodayShortDate(SystemClock());
  const int16_t day = DateToDayNumber(today) - (call == "yesterday" ? 1 : 0);

  std::vector<CallRecord> records;
  for (int i = 1; i <= callers; ++i) {
    CallRecord r = testing::MakeRecord("CALLER " + std::to_string(i), 60 * (i % 1440), 1, day);
    r.Minutes = static_cast<int16_t>(i % 100);
    r.Flags.Put(i % 7 == 0 ? "N.C" : "...");
    records.push_back(r);
  }
  // The call at 23:59 names a caller the database holds only for "again".
  const std::string name = call == "again" ? "CALLER 1" : "NEW CALLER";
  if (call == "again") records[0].LoginTime = 23 * 3600 + 59 * 60;
  const std::string work = dir + "/work";
  mkdir(work.c_str(), 0777);
  testing::WriteFile(work + "/QUILMA.TPL", testing::RecordsFile(records));
  testing::WriteFile(work + "/QUILMA.DB", testing::RecordsFile(records));

  std::string tail;
  if (call != "none") {
    // Node 1 of a board of several nodes, whose host starts trovex with PCBNODE=1.
    tail = testing::LoggedCall(today, "23:59", 1, name, {testing::EventLine("Minutes Used  7")});
  }
  testing::WriteFile(dir + "/CALLER", testing::LogLine("the host's earlier days"));
  const long long hole = std::max<long long>(64, (log_bytes - tail.size()) / 64 * 64);
  if (truncate((dir + "/CALLER").c_str(), hole) != 0) return 1;
  FILE* log = std::fopen((dir + "/CALLER").c_str(), "ab");
  std::fwrite(tail.data(), 1, tail.size(), log);
  std::fclose(log);
  // The same board with a log of 1 KB ending with the same call: SMALL.CFG.
  testing::WriteFile(dir + "/SMALL.LOG", testing::LogLine("the host's earlier days") +
                                             std::string(960 - tail.size() % 960, ' ') + tail);
  std::string tcan, header;
  for (int i = 1; i <= tcan_lines; ++i) tcan += "NOBODY " + std::to_string(i) + "\r\n";
  for (int i = 1; i <= header_lines; ++i)
    header += "@X0FWelcome, line " + std::to_string(i) + "\r\n";
  if (tcan_lines > 0) testing::WriteFile(dir + "/TCAN", tcan);
  if (header_lines > 0) testing::WriteFile(dir + "/HEADER", header);
  for (const char* name : {"TROVEX.CFG", "SMALL.CFG"}) {
    const bool full = name[0] == 'T';
    testing::WriteConfig(dir + "/" + name,
                         {.caller_log = dir + (full ? "/CALLER" : "/SMALL.LOG"),
                          .bulletin = dir + "/BULLETIN",
                          .header = full && header_lines > 0 ? dir + "/HEADER" : "",
                          .exclusions = full && tcan_lines > 0 ? dir + "/TCAN" : "",
                          .work_directory = work,
                          .callers_to_list = argv[3]});
  }
  return 0;
}
