/*
 * Turns a mount table into warnings about the folders a board shares. ShareDangers looks up the
 * mount under each folder, passes over mounts it has already met, and hands the rest to
 * ShareDanger. That function judges by the mount's type and option text alone and returns the end
 * of a sentence, which ShareDangers completes with the folder, mount point and type. Nothing is
 * kept between calls.
 */
#include "app/share_check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovex {
namespace {

// The options, split at their commas. (No string streams: they would bring the C++ locale's
// start-up into every run of the program.)
std::vector<std::string_view> Options(std::string_view options) {
  std::vector<std::string_view> list;
  // The views point into the caller's text, which must outlive the list. Empty text gives no
  // options, and a comma at the very end adds none.
  for (size_t start = 0; start < options.size();) {
    size_t end = options.find(',', start);
    if (end == std::string_view::npos) end = options.size();
    list.push_back(options.substr(start, end - start));
    start = end + 1;
  }
  return list;
}

bool HasOption(const std::string& options, const std::string& wanted) {
  for (std::string_view option : Options(options)) {
    // The whole option must match: "lock" does not count as "nolock".
    if (option == wanted) return true;
  }
  return false;
}

// The value of name=value among the options, or nullopt.
std::optional<std::string> OptionValue(const std::string& options, const std::string& name) {
  for (std::string_view option : Options(options)) {
    // The size test comes first so that the index below stays inside the option. For
    // "local_lock=posix" the name takes 10 characters, '=' is at index 10 and the value starts at
    // 11.
    if (option.size() > name.size() && option.substr(0, name.size()) == name &&
        option[name.size()] == '=') {
      return std::string(option.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

// File systems that reach other machines but keep their locks to this one.
constexpr const char* kLockless[] = {"fuse.sshfs", "sshfs", "davfs", "fuse.davfs2", "vboxsf", "9p"};

}  // namespace

// The first match returns, so a mount gets one finding at most, with lost locks ahead of stale
// lengths: "nolock,nocto" on nfs reports nolock only.
std::optional<std::string> ShareDanger(const Mount& m) {
  const std::string locks_stay =
      ": locks stay on this machine, so nodes on other machines are not kept out of the "
      "database and the bulletin, and calls are lost";
  const std::string stale_lengths =
      ": a file's length may come from this machine's cache, from before another machine's "
      "call";
  if (m.type == "nfs" || m.type == "nfs4") {
    if (HasOption(m.options, "nolock"))
      return "mounted nolock" + locks_stay + "; mount it with lock";
    const std::optional<std::string> local = OptionValue(m.options, "local_lock");
    if (local && *local != "none") {
      return "mounted local_lock=" + *local + locks_stay + "; mount it with local_lock=none";
    }
    if (HasOption(m.options, "nocto"))
      return "mounted nocto" + stale_lengths + "; mount it with cto";
    return std::nullopt;
  }
  if (m.type == "cifs" || m.type == "smb3") {
    if (HasOption(m.options, "nobrl"))
      return "mounted nobrl" + locks_stay + "; mount it without nobrl";
    // A missing cache option is nullopt, which never equals "loose".
    if (OptionValue(m.options, "cache") == "loose") {
      return "mounted cache=loose" + stale_lengths + "; mount it with cache=strict";
    }
    return std::nullopt;
  }
  if (std::find(std::begin(kLockless), std::end(kLockless), m.type) != std::end(kLockless)) {
    return "it passes no locks to the server" + locks_stay +
           "; share the folder over NFS with locks or SMB without nobrl instead";
  }
  return std::nullopt;
}

namespace {

// The folder as the sysop wrote it, without the separator the work directory always ends in.
std::string Named(std::string folder) {
  // The size test keeps a bare "/" from becoming empty.
  if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder.empty() ? "." : folder;
}

}  // namespace

std::vector<std::string> ShareDangers(const std::vector<std::string>& folders,
                                      const std::string& table) {
  std::vector<std::string> dangers, points;
  for (const std::string& folder : folders) {
    const std::optional<Mount> mount = MountOf(folder, table);
    if (!mount || std::find(points.begin(), points.end(), mount->point) != points.end()) continue;
    // Noted before the mount is judged, so a harmless one is not examined again either.
    points.push_back(mount->point);
    if (const std::optional<std::string> danger = ShareDanger(*mount)) {
      dangers.push_back(Named(folder) + " lies on " + mount->point + " (" + mount->type +
                        "), a danger for a board with nodes on more than one machine: " + *danger);
    }
  }
  return dangers;
}

}  // namespace trovex
