#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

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

}  // namespace

std::optional<Mount> MountOf(const std::string& folder, const std::string& table) {
  char resolved[PATH_MAX];
  if (realpath(NativePath(folder.empty() ? "." : folder).c_str(), resolved) == nullptr) {
    return std::nullopt;
  }
  const std::string full = resolved;
  std::ifstream in(table);
  if (!in) return std::nullopt;
  std::optional<Mount> found;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point, type, options;
    if (!(fields >> device >> point >> type >> options)) continue;
    Mount mount{Unescaped(point), type, options};
    // A later mount on the same point hides the earlier one.
    if (Holds(mount.point, full) && (!found || mount.point.size() >= found->point.size())) {
      found = mount;
    }
  }
  if (in.bad()) return std::nullopt;
  return found;
}

}  // namespace trovex
