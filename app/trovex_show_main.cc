// trovex-show: shows a bulletin on this terminal as the host would show it to a caller.
#include <algorithm>
#include <cstdio>
#include <string>

#include "bulletin/bulletin_preview.h"
#include "platform/console.h"
#include "platform/file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trovex-show BULLETIN\n");
    return 2;
  }
  trovex::OpenResult opened =
      trovex::SystemFileSystem().Open(argv[1], trovex::Access::kRead, trovex::Share::kDenyNone);
  if (opened.file == nullptr) {
    std::fprintf(stderr, "trovex-show: cannot open %s\n", argv[1]);
    return 1;
  }
  std::string bytes(opened.file->Length() > 0 ? opened.file->Length() : 0, '\0');
  bytes.resize(std::max<int64_t>(opened.file->ReadAt(0, bytes.data(), bytes.size()), 0));
  trovex::WriteStdout(trovex::RenderBulletin(bytes, trovex::LocaleIsUtf8()));
  return 0;
}
