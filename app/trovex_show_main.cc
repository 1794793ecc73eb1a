// trovex-show: shows a bulletin as the host would show it to a caller: in colour on a
// terminal, as plain text in a pipe or a file.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_html.h"
#include "bulletin/bulletin_preview.h"
#include "config/version.h"
#include "history/export_history.h"
#include "history/history_views.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/env.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "textio/file_replacement.h"
#include "textio/shared_open.h"

namespace {

constexpr const char* kUsage =
    "usage: trovex-show [--color=auto|always|never] BULLETIN\n"
    "       trovex-show --html [--title TEXT] [--no-updated] [-o FILE] BULLETIN\n"
    "       trovex-show --history WORKDIR [--days N] [--top K] [--html [--title TEXT] [-o FILE]]\n"
    "       trovex-show --history WORKDIR [--days N] [--top K] --bulletin FILE\n"
    "       trovex-show --help | --version\n"
    "Shows the bulletin as callers see it. Colours go to a terminal only, unless NO_COLOR is\n"
    "set; --color=always or never decides instead. --html writes it as a web page, to FILE\n"
    "(replaced whole) or to standard output, with the time the bulletin was written unless\n"
    "--no-updated. --history reads the daily exports of the N days (30) ending at the newest:\n"
    "a table and the top K callers (10), as a page with --html, or the top callers as a\n"
    "display file for the host with --bulletin. See trovex-show(1).\n";

// A wrong command line: what was wrong, then how it is used.
int Usage(const std::string& wrong) {
  std::fprintf(stderr, "trovex-show: %s\n%s", wrong.c_str(), kUsage);
  return 2;
}

// The system's words for a failure, or a plain word where it gave none.
std::string Words(const std::string& reason) {
  return reason.empty() ? "no reason given" : reason;
}

// The page takes the old one's place whole, from a file of its own beside it (written,
// synced, renamed over it, the folder synced): a web server never serves half a page, and
// nodes publishing at the same moment never write into one file. Gives errno's value when
// it failed; the old page stays then.
int WritePage(const std::string& path, const std::string& page) {
  errno = 0;
  {
    trovex::FileReplacement out(trovex::SystemFileSystem(), path, "", trovex::Kept::kNew);
    if (out.ok()) {
      out.Add(page);
      return out.Finish() ? 0 : (errno != 0 ? errno : EIO);
    }
  }
  // No new file can take the page's place (a group of the page that this user cannot give,
  // a folder it may not make files in): the old page is written over in place, held, rather
  // than left stale for good.
  const int why = errno != 0 ? errno : EIO;
  trovex::OpenResult old =
      trovex::SystemFileSystem().Open(path, trovex::Access::kWrite, trovex::Share::kDenyAll);
  if (old.file == nullptr) return why;
  std::fprintf(stderr, "trovex-show: %s cannot be replaced whole (%s): written in place\n",
               path.c_str(), std::strerror(why));
  errno = 0;
  trovex::BlockWriter in_place(old.file.get());
  in_place.Add(page);
  return in_place.Finish() && old.file->Commit() ? 0 : (errno != 0 ? errno : EIO);
}

// The bulletin's bytes, read under a shared hold that is let go at once: a node waiting to
// rewrite it never waits for this page's write and syncs. nullopt, *why saying why, when it
// cannot be read whole.
std::optional<std::string> ReadBulletin(const std::string& path, std::string* why) {
  // A node rewriting the bulletin holds it for a moment: it is waited for as the nodes wait
  // for each other, three attempts about a second apart, and gives way to a node waiting.
  trovex::OpenResult opened = trovex::OpenWithRetries(
      trovex::SystemEnv(), path, trovex::Access::kRead, trovex::Share::kDenyWriteYielding);
  if (opened.file == nullptr) {
    *why = Words(trovex::WhyNotOpened(opened));
    return std::nullopt;
  }
  const std::optional<int64_t> length = opened.file->Length();
  std::string bytes(length.value_or(0), '\0');
  if (!length || opened.file->ReadAt(0, bytes.data(), *length) != length) {
    *why = Words(opened.file->FailureReason());
    return std::nullopt;
  }
  return bytes;
}

// The bytes to standard output, or to target as WritePage writes; gives the exit status.
int Publish(const std::string& target, const std::string& bytes) {
  if (target.empty()) {
    trovex::WriteStdout(bytes);
    return 0;
  }
  if (const int error = WritePage(target, bytes); error != 0) {
    std::fprintf(stderr, "trovex-show: cannot write %s: %s\n", target.c_str(),
                 std::strerror(error));
    return 1;
  }
  return 0;
}

// --history: the exports read back, shown as text, a page or a display file.
int ShowHistory(const std::string& folder, int days, int top, bool html,
                const std::string& bulletin, const std::string& output, const std::string& title) {
  if (!trovex::SystemFileSystem().Inspect(folder).directory) {
    std::fprintf(stderr, "trovex-show: %s is no folder\n", folder.c_str());
    return 1;
  }
  const std::optional<trovex::History> read =
      trovex::ReadHistory(trovex::SystemFileSystem(), folder, days);
  if (!read) {
    std::fprintf(stderr, "trovex-show: cannot list the files of %s: %s\n", folder.c_str(),
                 std::strerror(errno != 0 ? errno : EIO));
    return 1;
  }
  const trovex::History& history = *read;
  // A folder without exports is most often the wrong one (the caller log's, line 3's): an
  // empty page in the old one's place would hide the board's history.
  if (history.days.empty()) {
    // A work directory with its call database and no export yet is a new board's before its
    // second day: a refresh run every day from then on is no failure.
    if (trovex::SystemFileSystem().FileExists(folder + trovex::NativePath("\\") + "QUILMA.DB")) {
      std::fprintf(stderr,
                   "trovex-show: %s holds the call database but no daily export yet: a new "
                   "board, whose first day is exported at the first call of a later day. "
                   "Nothing written\n",
                   folder.c_str());
      return 0;
    }
    std::fprintf(stderr,
                 "trovex-show: %s holds no daily export (mm-dd-yy.CDF): is it the work "
                 "directory, line 7 of the configuration? Nothing written\n",
                 folder.c_str());
    return 1;
  }
  for (const trovex::DaySummary& day : history.days) {
    if (day.unread) {
      std::fprintf(stderr, "trovex-show: the export of %s cannot be read\n",
                   trovex::HistoryDayText(day.day).c_str());
    }
  }
  if (history.skipped_lines > 0) {
    std::fprintf(stderr, "trovex-show: %lld line(s) of the exports did not parse\n",
                 static_cast<long long>(history.skipped_lines));
  }
  if (!bulletin.empty()) return Publish(bulletin, trovex::TopCallersBulletin(history, top));
  if (html) return Publish(output, trovex::HistoryHtml(history, top, title));
  // Line by line: the terminal's conversion shows a line end as the PC's glyph for it.
  std::string text;
  const std::string lines = trovex::HistoryText(history, top);
  const trovex::TerminalCharset charset = trovex::PreviewCharset();  // asked once, not per line
  for (size_t start = 0; start < lines.size();) {
    const size_t end = lines.find('\n', start);
    text += trovex::ForTerminal(lines.substr(start, end - start), charset) + "\n";
    start = end + 1;
  }
  trovex::WriteStdout(text);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words = trovex::ProgramArguments(argc, argv);
  std::string colour = "auto", path, output, title, history, bulletin;
  int days = 30, top = 10;
  bool html = false, stamp = true;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view arg = words[i];
    if (arg == "--html") {
      html = true;
      continue;
    }
    if (arg == "--no-updated") {
      stamp = false;
      continue;
    }
    if ((arg == "-o" || arg == "--title") && i + 1 < words.size()) {
      (arg == "-o" ? output : title) = words[++i];
      continue;
    }
    if ((arg == "--history" || arg == "--bulletin") && i + 1 < words.size()) {
      (arg == "--history" ? history : bulletin) = words[++i];
      continue;
    }
    if ((arg == "--days" || arg == "--top") && i + 1 < words.size()) {
      const std::string& value = words[++i];
      int n = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (error != std::errc() || end != value.data() + value.size() || n < 1 || n > 36500) {
        return Usage(std::string(arg) + " takes a number from 1 to 36500, not \"" + value + "\"");
      }
      (arg == "--days" ? days : top) = n;
      continue;
    }
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("trovex-show %.*s\n", static_cast<int>(trovex::kVersion.size()),
                  trovex::kVersion.data());
      return 0;
    }
    if (arg.rfind("--color=", 0) == 0) {
      colour = arg.substr(8);
      if (colour != "auto" && colour != "always" && colour != "never") {
        return Usage("--color takes auto, always or never, not \"" + colour + "\"");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(arg == "-o" || arg == "--title" ? std::string(arg) + " needs a value"
                                                   : "unknown option " + std::string(arg));
    } else if (!path.empty()) {
      return Usage("one bulletin only, not also \"" + std::string(arg) + "\"");
    } else {
      path = arg;
    }
  }
  // The title is the sysop's text, in the command line's characters, not the board's.
  title = trovex::ArgumentAsUtf8(title);
  if (!history.empty()) return ShowHistory(history, days, top, html, bulletin, output, title);
  if (!bulletin.empty()) return Usage("--bulletin goes with --history only");
  if (path.empty()) return Usage("no bulletin named");
  if (!html && (!output.empty() || !title.empty() || !stamp)) {
    return Usage(std::string(!output.empty()  ? "-o"
                             : !title.empty() ? "--title"
                                              : "--no-updated") +
                 " goes with --html only");
  }
  const char* no_color = std::getenv("NO_COLOR");
  const bool in_colour = colour == "always" || (colour == "auto" && trovex::StdoutTakesColour() &&
                                                (no_color == nullptr || *no_color == '\0'));

  std::string why;
  const std::optional<std::string> read = ReadBulletin(path, &why);
  if (!read) {
    std::fprintf(stderr, "trovex-show: cannot read %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  const std::string& bytes = *read;
  if (!html) {
    trovex::WriteStdout(trovex::RenderBulletin(bytes, trovex::PreviewCharset(), in_colour));
    return 0;
  }
  // When the bulletin was written: the call that last changed it.
  std::string updated;
  if (stamp) {
    const std::time_t modified = trovex::SystemFileSystem().Inspect(path).modified;
    char text[32];
    if (const std::tm* local = std::localtime(&modified)) {
      std::strftime(text, sizeof text, "updated %H:%M, %m-%d-%y", local);
      updated = text;
    }
  }
  return Publish(output, trovex::RenderBulletinHtml(bytes, title, updated));
}
