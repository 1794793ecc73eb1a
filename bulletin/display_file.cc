#include "bulletin/display_file.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "textio/line_cutter.h"

namespace trovex {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The colour byte of the two hex digits after "@X", or -1 when they are none: the one rule of
// a colour code, for the display's reader and for the names that must not hold one.
int ColourOf(char background, char foreground) {
  const int high = HexValue(background), low = HexValue(foreground);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The colour byte of a code at position i, or -1 when none stands there; only "@X" is a code.
int CodeAt(std::string_view line, size_t i) {
  if (line.substr(i, 2) != "@X" || i + 3 >= line.size()) return -1;
  return ColourOf(line[i + 2], line[i + 3]);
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

// A byte that ends a macro's word before its closing "@".
bool EndsWord(char c) { return static_cast<unsigned char>(c) <= ' ' || c == '@' || c == '\x7F'; }

// The byte at position i of text followed by after; '\0' past both.
char ByteAt(std::string_view text, std::string_view after, size_t i) {
  if (i < text.size()) return text[i];
  i -= text.size();
  return i < after.size() ? after[i] : '\0';
}

}  // namespace

bool BeginsHostCode(std::string_view text, size_t i, std::string_view after) {
  if (ByteAt(text, after, i) != '@') return false;
  if (ByteAt(text, after, i + 1) == 'X' &&
      ColourOf(ByteAt(text, after, i + 2), ByteAt(text, after, i + 3)) >= 0) {
    return true;
  }
  size_t j = i + 1;
  while (!EndsWord(ByteAt(text, after, j))) ++j;
  return j > i + 1 && ByteAt(text, after, j) == '@';
}

void DisarmHostCodes(char* text, size_t size, std::string_view after) {
  // From the left, on the text as already changed: an "@" that closed a macro just disarmed
  // may still open one of its own ("@A@B@"), and one disarmed can open nothing more.
  for (char* at = static_cast<char*>(std::memchr(text, '@', size)); at != nullptr;
       at = static_cast<char*>(std::memchr(at + 1, '@', size - (at + 1 - text)))) {
    const auto i = static_cast<size_t>(at - text);
    if (BeginsHostCode({text, size}, i, after)) *at = kShownAt;
  }
}

std::string HostText(std::string_view text, std::string_view after) {
  std::string out(text);
  DisarmHostCodes(out.data(), out.size(), after);
  return out;
}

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
