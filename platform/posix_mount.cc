#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/mount.h"

namespace trovex {
namespace {

// The table writes a space, a tab, a newline or a backslash in a field as \040, \011, \012
// and \134.
std::string Unescaped(const std::string& field) {
  auto octal = [&](size_t i) { return field[i] >= '0' && field[i] <= '7'; };
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// Whether point is the folder or one of the folders above it.
bool Holds(const std::string& point, const std::string& folder) {
  if (point == "/") return true;
  return folder.compare(0, point.size(), point) == 0 &&
         (folder.size() == point.size() || folder[point.size()] == '/');
}

// The whole table, or nullopt when it cannot be read. (Read with the system's calls, not a
// file stream, which would bring the C++ locale's start-up into every run of the program.)
std::optional<std::string> ReadTable(const std::string& table) {
  const int fd = open(table.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buf[4096];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    bytes.append(buf, static_cast<size_t>(got));
  }
  close(fd);
  if (got < 0) return std::nullopt;
  return bytes;
}

// The next field of a line, its fields separated by spaces or tabs; empty after the last.
std::string_view NextField(std::string_view* line) {
  const size_t start = line->find_first_not_of(" \t\r\v\f");
  if (start == std::string_view::npos) {
    *line = {};
    return {};
  }
  size_t end = line->find_first_of(" \t\r\v\f", start);
  if (end == std::string_view::npos) end = line->size();
  const std::string_view field = line->substr(start, end - start);
  line->remove_prefix(end);
  return field;
}

}  // namespace

std::optional<Mount> MountOf(const std::string& folder, const std::string& table) {
  char resolved[PATH_MAX];
  if (realpath(NativePath(folder.empty() ? "." : folder).c_str(), resolved) == nullptr) {
    return std::nullopt;
  }
  const std::string full = resolved;
  const std::optional<std::string> bytes = ReadTable(table);
  if (!bytes) return std::nullopt;
  std::optional<Mount> found;
  const std::string_view all = *bytes;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    start = end + 1;
    NextField(&line);  // the device
    const std::string_view point = NextField(&line), type = NextField(&line),
                           options = NextField(&line);
    if (options.empty()) continue;
    Mount mount{Unescaped(std::string(point)), std::string(type), std::string(options)};
    // A later mount on the same point hides the earlier one.
    if (Holds(mount.point, full) && (!found || mount.point.size() >= found->point.size())) {
      found = mount;
    }
  }
  return found;
}

}  // namespace trovex
