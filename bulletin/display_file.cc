/*
 * Turns a display file's bytes into what a caller sees. ShownScreen cuts the file into lines and
 * keeps what follows the last "@CLS@"; DisplayPieces then splits one line into runs of text by
 * colour code. The screen's lines are views into the file's bytes, so those must outlive it.
 */
#include "bulletin/display_file.h"

#include <string_view>
#include <vector>

#include "textio/text_file.h"

namespace trovex {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The colour byte of a code at position i, or -1 when none stands there; only "@X" is a code.
int CodeAt(std::string_view line, size_t i) {
  // Both digits must be on the line: "@X0E" gives 14, a cut "@X0" stays text.
  if (line.substr(i, 2) != "@X" || i + 3 >= line.size()) return -1;
  const int background = HexValue(line[i + 2]), foreground = HexValue(line[i + 3]);
  return background < 0 || foreground < 0 ? -1 : background * 16 + foreground;
}

// The file's lines without their line ends; a Ctrl-Z ends the file's data.
std::vector<std::string_view> DisplayLines(std::string_view file) {
  file = file.substr(0, file.find(kCtrlZ));
  std::vector<std::string_view> lines;
  while (!file.empty()) {
    const size_t end = file.find("\r\n");
    lines.push_back(file.substr(0, end));
    // A last line without CR LF still counts; a lone LF stays inside its line.
    file.remove_prefix(end == std::string_view::npos ? file.size() : end + 2);
  }
  return lines;
}

}  // namespace

DisplayScreen ShownScreen(std::string_view file) {
  DisplayScreen screen;
  screen.lines = DisplayLines(file);
  // Backwards, so the first hit is the file's last clear.
  for (size_t i = screen.lines.size(); i-- > 0;) {
    const size_t clear = screen.lines[i].rfind("@CLS@");
    if (clear == std::string_view::npos) continue;
    const std::string_view rest = screen.lines[i].substr(clear + 5);
    screen.cleared = true;
    screen.lines.erase(screen.lines.begin(), screen.lines.begin() + static_cast<long>(i));
    // A line ending in the clear goes entirely, leaving no blank row on top.
    if (rest.empty()) {
      screen.lines.erase(screen.lines.begin());
    } else {
      screen.lines.front() = rest;
    }
    break;
  }
  return screen;
}

std::vector<DisplayPiece> DisplayPieces(std::string_view line) {
  // Text before any code gets -1: "ab@X0Ecd" gives {-1, "ab"}, {14, "cd"}.
  std::vector<DisplayPiece> pieces = {{-1, {}}};
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const int attribute = CodeAt(line, i);
    if (attribute < 0) continue;
    pieces.back().text = line.substr(start, i - start);
    pieces.push_back({attribute, {}});
    i += 3;
    start = i + 1;
  }
  pieces.back().text = line.substr(start);
  return pieces;
}

}  // namespace trovex
