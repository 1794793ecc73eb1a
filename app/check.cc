#include "app/check.h"

#include <string>

#include "app/check_report.h"
#include "app/check_sections.h"
#include "app/share_check.h"
#include "app/run_driver.h"
#include "config/settings.h"
#include "config/version.h"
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

}  // namespace

int CheckInstallation(const Env& env, const std::string& name, std::string* out) {
  check::Report report(out);
  report.Line(std::string(kBanner) + ": checking " + name);
  bool unreadable = false;
  const std::string path = check::CheckConfiguration(env, name, &report, &unreadable);
  if (unreadable) return report.Verdict();
  std::string reason;
  const Settings settings = ReadSettings(env.files, path, &unreadable, &reason);
  if (unreadable) {
    report.Fail(check::UnreadableConfiguration(reason));
    return report.Verdict();
  }
  check::CheckFiles(env.files, settings, &report);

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
  if (node > 9) {
    report.Fail(
        "the node number is above 9: the run ends with \"Error : This version for 9 "
        "Nodes only.\"");
    return report.Verdict();
  }
  const CallRecord call = check::CheckLastCall(env.files, settings, node, &report);
  const std::string caller(TrimBlanks(call.CallerName.Text()));
  if (caller != "*") {
    check::CheckExclusions(env.files, settings, caller, &report);
    if (!report.failed()) check::CheckDatabase(env, settings, call, &report);
  }
  check::CheckBulletin(env.files, settings, &report);
  for (const std::string& danger :
       ShareDangers({settings.WorkDirectory, FolderOf(settings.BulletinPath)})) {
    report.Problem(danger);
  }
  return report.Verdict();
}

}  // namespace trovex
