#include "bulletin/bulletin_html.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "textio/text.h"
#include "textio/text_file.h"

namespace trovex {
namespace {

// The 16 text-mode colours, as the host's callers' terminals show them.
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsCode(std::string_view line, size_t i) {
  return line.substr(i, 2) == "@X" && i + 3 < line.size() && HexValue(line[i + 2]) >= 0 &&
         HexValue(line[i + 3]) >= 0;
}

// Code page 437 text as UTF-8, escaped for HTML.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : ForTerminal(text, true)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<std::string_view> Lines(std::string_view bulletin) {
  bulletin = bulletin.substr(0, bulletin.find(kCtrlZ));
  std::vector<std::string_view> lines;
  while (!bulletin.empty()) {
    const size_t end = bulletin.find("\r\n");
    lines.push_back(bulletin.substr(0, end));
    bulletin.remove_prefix(end == std::string_view::npos ? bulletin.size() : end + 2);
  }
  return lines;
}

// What a line shows, without its colour codes.
std::string Shown(std::string_view line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (IsCode(line, i)) {
      i += 3;
    } else {
      text += line[i];
    }
  }
  return text;
}

// The header's first line that shows anything: the lines before the table's top rule.
std::string DefaultTitle(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    if (line.substr(0, 5) == "@X08\xDA") break;
    const std::string text(TrimBlanks(Shown(line)));
    if (!text.empty() && line != "@CLS@") return text;
  }
  return "Today's callers";
}

}  // namespace

std::string RenderBulletinHtml(std::string_view bulletin, std::string_view title) {
  const std::vector<std::string_view> lines = Lines(bulletin);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      Escaped(title.empty() ? DefaultTitle(lines) : title) +
      "</title>\n<style>\n"
      "body { margin: 0; background: #000000; }\n"
      "pre { margin: 1em; font-family: \"DejaVu Sans Mono\", \"Courier New\", monospace; "
      "line-height: 1.2; color: #aaaaaa; background: #000000; }\n";
  for (int i = 0; i < 16; ++i) {
    page += ".f" + std::to_string(i) + " { color: " + kPalette[i] + "; }\n";
  }
  for (int i = 0; i < 16; ++i) {
    page += ".b" + std::to_string(i) + " { background: " + kPalette[i] + "; }\n";
  }
  page += "</style>\n</head>\n<body>\n<pre>";
  bool open = false;  // a colour span is open; colours carry on from line to line
  for (std::string_view line : lines) {
    if (line == "@CLS@") continue;
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      if (!IsCode(line, i)) {
        text += line[i];
        continue;
      }
      page += Escaped(text);
      text.clear();
      if (open) page += "</span>";
      page += "<span class=\"f" + std::to_string(HexValue(line[i + 3])) + " b" +
              std::to_string(HexValue(line[i + 2])) + "\">";
      open = true;
      i += 3;
    }
    page += Escaped(text) + "\n";
  }
  if (open) page += "</span>";
  return page + "</pre>\n</body>\n</html>\n";
}

}  // namespace trovex
