// trovex-show: shows a bulletin as the host would show it to a caller: in colour on a
// terminal, as plain text in a pipe or a file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bulletin/bulletin_preview.h"
#include "config/version.h"
#include "platform/console.h"
#include "platform/file.h"

namespace {

constexpr const char* kUsage =
    "usage: trovex-show [--color=auto|always|never] BULLETIN\n"
    "       trovex-show --help | --version\n"
    "Shows the bulletin as callers see it. Colours go to a terminal only, unless NO_COLOR is\n"
    "set; --color=always or never decides instead. See trovex-show(1).\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string colour = "auto", path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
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
      if (colour != "auto" && colour != "always" && colour != "never") return Usage();
    } else if (!path.empty() || (arg.size() > 1 && arg[0] == '-')) {
      return Usage();
    } else {
      path = arg;
    }
  }
  if (path.empty()) return Usage();
  const char* no_color = std::getenv("NO_COLOR");
  const bool in_colour = colour == "always" || (colour == "auto" && isatty(STDOUT_FILENO) &&
                                                (no_color == nullptr || *no_color == '\0'));

  trovex::OpenResult opened =
      trovex::SystemFileSystem().Open(path, trovex::Access::kRead, trovex::Share::kDenyNone);
  const int64_t length = opened.file == nullptr ? -1 : opened.file->Length();
  std::string bytes(length > 0 ? length : 0, '\0');
  if (length < 0 || opened.file->ReadAt(0, bytes.data(), length) != length) {
    std::fprintf(stderr, "trovex-show: cannot read %s\n", path.c_str());
    return 1;
  }
  trovex::WriteStdout(trovex::RenderBulletin(bytes, trovex::LocaleIsUtf8(), in_colour));
  return 0;
}
