#include "bulletin/bulletin_preview.h"

#include <cctype>
#include <string>
#include <string_view>

#include "platform/ansi.h"
#include "platform/cp437.h"
#include "textio/text_file.h"

namespace trovex {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string RenderLine(std::string_view line, bool utf8, bool colour) {
  if (line == "@CLS@") return colour ? "\x1b[2J\x1b[H" : "";
  std::string out;
  std::string text;  // a run of shown characters, converted as one
  auto flush = [&] {
    out += ForTerminal(text, utf8);
    text.clear();
  };
  for (size_t i = 0; i < line.size(); ++i) {
    if (line.substr(i, 2) == "@X" && i + 3 < line.size() && HexValue(line[i + 2]) >= 0 &&
        HexValue(line[i + 3]) >= 0) {
      flush();
      if (colour) out += AnsiColour(HexValue(line[i + 2]) * 16 + HexValue(line[i + 3]));
      i += 3;
    } else {
      text += line[i];
    }
  }
  flush();
  return out + "\n";
}

}  // namespace

std::string RenderBulletin(std::string_view bulletin, bool utf8, bool colour) {
  bulletin = bulletin.substr(0, bulletin.find(kCtrlZ));
  std::string out;
  while (!bulletin.empty()) {
    size_t end = bulletin.find("\r\n");
    std::string_view line = bulletin.substr(0, end);
    out += RenderLine(line, utf8, colour);
    bulletin.remove_prefix(end == std::string_view::npos ? bulletin.size() : end + 2);
  }
  return colour ? out + "\x1b[0m" : out;
}

}  // namespace trovex
