#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"

extern char** environ;

namespace trovex {
namespace {

// /proc/<pid>/environ holds the environment block the parent was started with: entries
// separated by NUL bytes, in stored order. A parent that has gone has none; one of another
// user (sudo's) is there but refuses the read. The entries are views of block, which is read
// into whole: one copy of the bytes, not one text per entry.
ParentEnvironment ReadParentEnvironment(std::string& block) {
  ParentEnvironment parent;
  block.clear();
  std::string path = "/proc/";
  path += std::to_string(getppid());
  path += "/environ";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ESRCH) parent = {{}, true, std::strerror(errno)};
    return parent;
  }
  char buf[4096];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0) block.append(buf, got);
  const int error = errno;
  close(fd);
  if (got < 0) return {{}, true, std::strerror(error)};
  const std::string_view bytes = block;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    parent.entries.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return parent;
}

class PosixEnvironment final : public ProcessEnvironment {
 public:
  ParentEnvironment Parent() override { return ReadParentEnvironment(parent_block_); }

  std::vector<std::string_view> Own() override {
    size_t count = 0;
    while (environ != nullptr && environ[count] != nullptr) ++count;
    std::vector<std::string_view> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) entries.emplace_back(environ[i]);
    return entries;
  }

 private:
  std::string parent_block_;
};

}  // namespace

ProcessEnvironment& SystemEnvironment() {
  static PosixEnvironment environment;
  return environment;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::string ArgumentAsUtf8(std::string_view argument) { return std::string(argument); }

char PathListSeparator() { return ':'; }

bool SameEntryName(std::string_view name, std::string_view wanted) { return name == wanted; }

}  // namespace trovex
