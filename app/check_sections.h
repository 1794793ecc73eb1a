// The sections of trovex --check, in the order it prints them. Each tells what it found and
// what the run would do there, and reports through Report::Fail what would keep the run from
// recording the call and writing the bulletin.
#ifndef TROVEX_APP_CHECK_SECTIONS_H_
#define TROVEX_APP_CHECK_SECTIONS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "app/check_report.h"
#include "app/dry_file_system.h"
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

void CheckExclusions(const Env& env, const Settings& settings, std::string_view caller,
                     Report* report);

// The call database as the run finds it: its records, its last day, the traps of a clock.
void CheckDatabase(FileSystem& files, const Settings& settings, const std::string& today,
                   Report* report);

// The bulletin's traps: a header that is the bulletin, in LF lines or in UTF-8.
void CheckBulletin(FileSystem& files, const Settings& settings, Report* report);

// What the run did over the dry file system (its operations from `from` on), in the order it
// did it, and what that means for the day, the call and the bulletin.
// call: the call the run parsed.
void ShowTheRun(DryFileSystem& dry, size_t from, const Settings& settings, const CallRecord& call,
                Report* report);

// The first read of the run that failed, with the system's reason; empty when none did.
std::string ReadThatFailed(const DryFileSystem& dry, size_t from);

// Why the run stopped short, from the first operation of the run that failed and that the run
// does not go past; with recorded (the call recorded, the bulletin not written), the first
// after the call's record. Empty when none.
std::string WhyTheRunStopped(const DryFileSystem& dry, size_t from, const Settings& settings,
                             bool recorded = false);

// The failure log's last kFailuresShown runs, with their days and reasons; nothing of it
// counts toward the verdict: those runs are over.
constexpr size_t kFailuresShown = 5;
void CheckFailures(FileSystem& files, const Settings& settings, Report* report);

// Why the caller log gives no call, in the words of its format.
std::string WhyNoCall(FileSystem& files, const std::string& path);

}  // namespace trovex::check

#endif  // TROVEX_APP_CHECK_SECTIONS_H_
