#include "app/check.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/check_report.h"
#include "app/check_sections.h"
#include "app/dry_file_system.h"
#include "app/share_check.h"
#include "app/run_driver.h"
#include "calldb/day_number.h"
#include "config/settings.h"
#include "config/version.h"
#include "platform/users.h"
#include "textio/file_replacement.h"
#include "textio/text.h"

namespace trovex {
namespace {

const char* NodeFrom(NodeSource source) {
  switch (source) {
    case NodeSource::kOwn:
      return "from PCBNODE in trovex's own environment";
    case NodeSource::kParent:
      return "from PCBNODE in the parent's environment (trovex's own has none)";
    case NodeSource::kNone:
      return "no PCBNODE entry anywhere: node 0, a single-node board";
    case NodeSource::kParentUnreadable:
      return "no PCBNODE entry in trovex's own environment, and the parent's cannot be read";
  }
  return "";
}

// The console of the dry run: nothing is drawn; the last text the run showed is its ending.
class EndingConsole final : public Console {
 public:
  void Clear() override {}
  void ShowAt(std::string_view text, int, int, int) override { last_ = text; }
  void SetCursor(int, int) override {}
  void ShowCursor() override {}
  void WriteLine(std::string_view text) override {
    if (!text.empty()) last_ = text;
  }
  const std::string& last() const { return last_; }

 private:
  std::string last_;
};

// The clock of the dry run: today as the real one says, and pauses that take no time, since
// the dry file system answers a retried open as it answered the first.
class NoPauseClock final : public Clock {
 public:
  explicit NoPauseClock(Clock& real) : real_(real) {}
  CalendarDate Today() override { return real_.Today(); }
  std::optional<int64_t> UnixSeconds() override { return real_.UnixSeconds(); }
  bool PauseTicks(int, const std::function<bool()>& ready) override { return ready(); }

 private:
  Clock& real_;
};

// What the board's files tell of the users who run its nodes, for a superuser's check that
// judges for itself: the database, the bulletin and the work directory where another user
// owns one, or the work directory's group is another's (the board's users' group). Empty
// where every one is the superuser's, as on a board whose nodes run as the superuser.
std::string OtherUsersOfTheBoard(FileSystem& files, const Settings& settings,
                                 const std::string& work) {
  std::string told;
  const auto tell = [&](const char* what, const std::string& path, bool group_too) {
    const PathInfo info = files.Inspect(path);
    if (!info.exists || !info.owner) return;
    if (info.owner->user == 0 && (!group_too || info.owner->group == 0)) return;
    told += std::string(told.empty() ? "" : "; ") + what + " " + OwnerNames(*info.owner) +
            ", mode " + check::ModeText(info.mode);
  };
  tell("the work directory", work, true);
  tell("the call database", settings.DatabasePath, false);
  tell("the bulletin", settings.BulletinPath, false);
  return told;
}

// Whose rights decide: the user named, else this user's own, or, for the superuser, the work
// directory's owner's, since the nodes seldom run as the superuser. nullopt in *judged: this
// process's own. False when the name is no user. A superuser's own verdict on a board whose
// files tell of other users is no node's: that is a danger, naming --as.
bool JudgedUser(FileSystem& files, const Settings& settings, const std::string& as_user,
                std::optional<User>* judged, check::Report* report) {
  report->Line("Judged for:");
  if (!as_user.empty()) {
    *judged = FindUser(as_user);
    if (!*judged) {
      report->Line("  ! no user " + as_user + " is known here");
      return false;
    }
    report->Item("user", (*judged)->name + " (named by --as)");
    return true;
  }
  const User me = ThisUser();
  const std::string work = settings.WorkDirectory == "\\" ? "/" : settings.WorkDirectory;
  if (me.IsRoot()) {
    const PathInfo dir = files.Inspect(work);
    if (dir.exists && dir.owner && dir.owner->user > 0) *judged = UserById(dir.owner->user);
    if (*judged) {
      report->Item("user", (*judged)->name +
                               " (the work directory's owner; --as USER judges for another)");
      return true;
    }
  }
  report->Item("user", (me.name.empty() ? std::string("this user") : me.name) + " (this user)");
  const std::string others = me.IsRoot() ? OtherUsersOfTheBoard(files, settings, work) : "";
  if (!others.empty()) {
    report->Problem("the verdict is root's, whose rights pass every file's mode, but the "
                    "board's files tell of other users (" +
                    others +
                    "): a node's user may be refused where root is not. Check as each "
                    "node's user: trovex --check --as USER CONFIG");
  }
  return true;
}

// Why the run ended as it did, for the verdict's line.
std::string Why(const RunEnding& ending, const DryFileSystem& dry, size_t from,
                const Settings& settings, const check::Report& report, const std::string& shown) {
  // A read that failed is never a normal state of the disk: it explains any ending.
  const std::string shows = "the run shows \"" + shown + "\"";
  std::string why = check::ReadThatFailed(dry, from);
  if (!why.empty()) return why + ": " + shows;
  switch (ending.ending) {
    case Ending::kDatabaseError:
    case Ending::kBulletinError:
    case Ending::kExportNotCreated:
    case Ending::kCallerLogHeld:
    case Ending::kExclusionListError:
      why = check::WhyTheRunStopped(dry, from, settings, ending.ending == Ending::kBulletinError);
      break;
    case Ending::kFatalError:
      if (ending.fatal == FatalError::kNoDatabase) {
        why = check::WhyTheRunStopped(dry, from, settings);
      }
      break;
    default:
      break;
  }
  if (why.empty()) why = report.first_failure();
  if (why.empty()) return shows;
  // A cause that already tells what the run shows is said once, the run's text last.
  if (const size_t told = why.find(": " + shows); told != std::string::npos) {
    why.resize(told);
  }
  return why + ": " + shows;
}

}  // namespace

int CheckInstallation(const Env& env, const std::string& name, const std::string& as_user,
                      std::string* out) {
  check::Report report(out);
  report.Line(std::string(kBanner) + ": checking " + name);
  NoPauseClock clock(env.clock);
  EndingConsole console;
  std::optional<User> judged;
  // The configuration read for whom to judge, as every read of the check is: holding nothing.
  DryFileSystem unjudged(env.files, std::nullopt);
  const Env look_env{unjudged, console, clock, env.environment};
  if (!JudgedUser(env.files, ReadSettings(look_env, FindConfigFile(env, name)), as_user, &judged,
                  &report)) {
    return 2;
  }
  DryFileSystem dry(env.files, judged);
  const Env dry_env{dry, console, clock, env.environment};

  // A configuration that cannot be read is taken for a missing one by the run, which goes on
  // and records nothing; the check says why and goes on with it.
  bool unreadable = false;
  const std::string path = check::CheckConfiguration(dry_env, name, &report, &unreadable);
  bool settings_unreadable = false;
  std::string reason;
  const Settings settings =
      ReadSettings(dry_env, unreadable ? std::string() : path, &settings_unreadable, &reason);
  if (settings_unreadable) report.Fail(check::UnreadableConfiguration(reason));
  check::CheckFiles(dry, settings, &report);
  NodeSource source;
  std::string parent_reason;
  const int16_t node = ReadNodeNumber(env.environment, &source, &parent_reason);
  report.Line("Node:");
  report.Item("node", std::to_string(node) + ", " + NodeFrom(source));
  if (source == NodeSource::kParentUnreadable) {
    report.Problem("the parent's environment cannot be read (" +
                   (parent_reason.empty() ? std::string("no reason given") : parent_reason) +
                   "): the run goes on as node 0, a single-node board. On a multi-node board "
                   "set PCBNODE where trovex itself gets it (sudo: --preserve-env=PCBNODE, or "
                   "env PCBNODE=3 trovex)");
  }
  CallRecord call;
  if (node > 9) {
    report.Fail("the node number is above 9");
  } else {
    call = check::CheckLastCall(dry, settings, node, &report);
    const std::string caller(TrimBlanks(call.CallerName.Text()));
    if (caller != "*") check::CheckExclusions(dry_env, settings, caller, &report);
    check::CheckDatabase(dry, settings, TodayShortDate(clock), &report);
    check::CheckBulletin(dry, settings, &report);
  }
  if (!settings_unreadable) check::CheckFailures(dry, settings, &report);
  for (const std::string& danger :
       ShareDangers({settings.WorkDirectory, FolderOf(settings.BulletinPath)})) {
    report.Problem(danger);
  }

  // The run itself, over the dry world.
  const size_t from = dry.ops().size();
  const RunEnding ending = RunTrovex(dry_env, name);
  check::ShowTheRun(dry, from, settings, call, &report);
  const bool recorded = ending.ending == Ending::kCompleted;
  return report.Verdict(recorded,
                        recorded ? "" : Why(ending, dry, from, settings, report, console.last()),
                        ending.ending == Ending::kBulletinError);
}

}  // namespace trovex
