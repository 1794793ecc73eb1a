// The sections of trovex --check, in the order it prints them. Each tells what it found and
// what the run would do there, and reports through Report::Fail what would keep the run from
// recording the call and writing the bulletin.
#ifndef TROVEX_APP_CHECK_SECTIONS_H_
#define TROVEX_APP_CHECK_SECTIONS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "app/check_report.h"
#include "calldb/call_record.h"
#include "config/settings.h"
#include "platform/env.h"

namespace trovex::check {

// The configuration: found where, and its nine lines. Gives its path, "" when not found;
// *unreadable tells a file that is there but could not be read whole.
std::string CheckConfiguration(const Env& env, const std::string& name, Report* report,
                               bool* unreadable);
// What the check says of a configuration that is there but cannot be read.
std::string UnreadableConfiguration(const std::string& reason);

void CheckFiles(FileSystem& files, const Settings& settings, Report* report);

// The last call, as the run would parse it; its name is "*" when there is none.
CallRecord CheckLastCall(FileSystem& files, const Settings& settings, int16_t node, Report* report);

void CheckExclusions(FileSystem& files, const Settings& settings, std::string_view caller,
                     Report* report);

// The day check, the caller's fate and whether the database could be held for update now:
// the run's own decisions (PlanDay, FateOfCall) on what is there.
void CheckDatabase(const Env& env, const Settings& settings, const CallRecord& call,
                   Report* report);

// Whether the bulletin could be replaced: the run's own refusal of a kept file, its read of
// the header, and the holds and rights its write needs.
void CheckBulletin(FileSystem& files, const Settings& settings, Report* report);

}  // namespace trovex::check

#endif  // TROVEX_APP_CHECK_SECTIONS_H_
